; Numbers to and from decimal text. A typed number is read as an integer of
; up to 10 digits and a power of ten, which scales it by one multiplication
; or division (powers up to 10^13 are exact); a printed one is scaled into
; 100000-999999 the same way and shown with its trailing zeros left out,
; as 123456 up to 999999 and down to .01, otherwise as 1.23456E+07.

; FpParse: FAC = the number at HL: an optional sign, digits with a point
; anywhere (at least one digit), and an optional exponent: E, an optional
; sign and digits (an E without a digit behind it is not part of the
; number). Out: HL behind it, carry clear; carry set with HL kept when no
; digit starts there. Clobbers AF, BC, DE, the alternate registers.
FpParse:
        LD A,(HL)
        CP '+'
        JR Z,DecPlusIn
        CP '-'
        JR NZ,FpParseUnsigned
        INC HL
        CALL FpParseUnsigned
        JP NC,FpNeg
        DEC HL
        RET
DecPlusIn:
        INC HL
        CALL FpParseUnsigned
        RET NC
        DEC HL
        RET
; FpParseUnsigned: the same without a sign.
FpParseUnsigned:
        PUSH HL                 ; the start, for a failure
        EXX
        LD BC,0                 ; B': the power of ten; C': 1 a digit seen, 2 the point
        EXX
        LD BC,0
        LD D,B
        LD E,B                  ; BCDE: the digits as an integer
DecDigitIn:
        LD A,(HL)
        CP '.'
        JR Z,DecPointIn
        SUB '0'
        CP 10
        JR NC,DecMantissaEndIn
        INC HL
        PUSH AF
        EXX
        SET 0,C
        EXX
        LD A,B
        CP 19h
        JR NC,DecFullIn         ; another digit might not fit in 32 bits
        POP AF
        CALL Mul10Add
        EXX
        BIT 1,C
        JR Z,DecNextIn
        DEC B                   ; a digit behind the point
        JR DecNextIn
DecFullIn:
        POP AF
        EXX
        BIT 1,C
        JR NZ,DecNextIn         ; dropped behind the point
        LD A,B
        CP 60
        JR NC,DecNextIn         ; the number is out of range anyway
        INC B                   ; before it: the digit counts as a ten
DecNextIn:
        EXX
        JR DecDigitIn
DecPointIn:
        EXX
        BIT 1,C
        SET 1,C
        EXX
        JR NZ,DecMantissaEndIn  ; a second point is not part of it
        INC HL
        JR DecDigitIn
DecMantissaEndIn:
        EXX
        BIT 0,C
        LD A,B
        EXX
        JR NZ,DecExponentIn
        POP HL
        SCF
        RET
DecExponentIn:
        EX (SP),HL              ; the start is not needed; the text kept
        PUSH AF                 ; the power of ten
        CALL FpLoadLong
        POP BC                  ; B = the power of ten
        POP HL
        LD A,(HL)
        AND 0DFh                ; E or e
        CP 'E'
        JR NZ,DecScaleIn
        PUSH HL
        INC HL
        LD C,0                  ; 1: the exponent is negative
        LD A,(HL)
        CP '+'
        JR Z,DecExpSignIn
        CP '-'
        JR NZ,DecExpFirstIn
        INC C
DecExpSignIn:
        INC HL
DecExpFirstIn:
        LD A,(HL)
        SUB '0'
        CP 10
        JR C,DecExpDigitsIn
        POP HL                  ; no digit: the E is not the number's
        JR DecScaleIn
DecExpDigitsIn:
        POP DE
        LD E,0                  ; the exponent, up to 99
DecExpDigitIn:
        LD A,(HL)
        SUB '0'
        CP 10
        JR NC,DecExpDoneIn
        INC HL
        LD D,A
        LD A,E
        CP 10
        JR NC,DecExpLargeIn
        ADD A,A
        ADD A,A
        ADD A,E
        ADD A,A
        ADD A,D                 ; e * 10 + d
        LD E,A
        JR DecExpDigitIn
DecExpLargeIn:
        LD E,99                 ; three digits: out of range either way
        JR DecExpDigitIn
DecExpDoneIn:
        LD A,E
        DEC C
        JR NZ,DecExpPlusIn
        NEG
DecExpPlusIn:
        ; B + A, both within -99..99: kept within -128..127
        LD E,A
        ADD A,B
        LD B,A
        JP PO,DecScaleIn        ; no signed overflow
        LD A,E
        OR A
        LD B,7Fh
        JP P,DecScaleIn
        LD B,80h
DecScaleIn:
        PUSH HL
        LD A,(IY+W_FAC+4)
        OR A
        LD A,B
        CALL NZ,FpScale10
        POP HL
        OR A
        RET

; Mul10Add: BCDE = BCDE * 10 + A (BCDE below 19000000h). Keeps HL.
; Clobbers AF.
Mul10Add:
        PUSH HL
        PUSH AF
        SLA E
        RL D
        RL C
        RL B                    ; 2n
        PUSH BC
        PUSH DE
        SLA E
        RL D
        RL C
        RL B
        SLA E
        RL D
        RL C
        RL B                    ; 8n
        POP HL
        ADD HL,DE
        EX DE,HL
        POP HL
        ADC HL,BC               ; 2n + 8n
        LD B,H
        LD C,L
        POP AF
        ADD A,E
        LD E,A
        JR NC,Mul10Done
        INC D
        JR NZ,Mul10Done
        INC BC
Mul10Done:
        POP HL
        RET

; FpScale10: FAC = FAC * 10^A, A signed; done in steps of at most 10^38 so
; that no power leaves the range. Clobbers AF, BC, DE, HL, the alternate
; registers.
FpScale10:
        LD C,0                  ; multiply
        OR A
        RET Z
        JP P,Scale10Step
        NEG
        INC C                   ; divide
Scale10Step:
        CP 39
        JR C,Scale10By
        SUB 38
        PUSH AF
        PUSH BC
        LD A,38
        CALL Scale10By
        POP BC
        POP AF
        JR Scale10Step
; Scale10By: FAC = FAC * 10^A (C = 0) or FAC / 10^A (C = 1), A = 0-38.
Scale10By:
        PUSH BC
        CALL PushFac
        CALL FpPow10
        RST 30h                 ; ARG = the number; the stack goes through BC'
        EXX
        POP HL
        POP HL
        POP HL
        POP BC
        DEC C
        EXX
        JP NZ,FpMul
        JP FpDiv

; FpPrint: outputs FAC as PRINT shows a number: "-" or a blank, then the
; digits. Clobbers AF, BC, DE, HL, IX, the alternate registers, FAC and
; the work words.
FpPrint:
        LD A,(IY+W_FAC+3)
        ADD A,A
        LD A,' '
        JR NC,DecSignOut
        LD A,'-'
DecSignOut:
        RST 18h                 ; Output
        CALL FpAbs
; FpPrintDigits: the same without the sign, for FAC >= 0.
FpPrintDigits:
        LD A,(IY+W_FAC+4)
        OR A
        LD A,'0'
        JP Z,Output
        ; k, the power of ten of the first digit, estimated as
        ; (e - 128) * 77 / 256 rounded down, is corrected by the tries.
        LD A,(IY+W_FAC+4)
        SUB 128
        LD L,A
        ADD A,A
        SBC A,A
        LD H,A
        LD D,H
        LD E,L
        ADD HL,HL
        ADD HL,HL
        PUSH HL                 ; 4x
        ADD HL,HL
        PUSH HL                 ; 8x
        ADD HL,HL
        ADD HL,HL
        ADD HL,HL               ; 64x
        POP BC
        ADD HL,BC
        POP BC
        ADD HL,BC
        ADD HL,DE               ; 77x
        LD (IY+W_T4+1),H
        CALL PushFac
DecTryOut:
        LD HL,0
        ADD HL,SP
        RST 28h                 ; FpLoad
        LD A,5
        SUB (IY+W_T4+1)
        CALL FpScale10
        CALL FpTruncLong        ; x * 10^(5 - k) must be from 100000 to 999999.x
        LD A,E
        SUB 40h
        LD A,D
        SBC A,42h
        LD A,C
        SBC A,0Fh
        LD A,B
        SBC A,0
        JR NC,DecTooLargeOut    ; 1000000 or more
        LD A,E
        SUB 0A0h
        LD A,D
        SBC A,86h
        LD A,C
        SBC A,01h
        JR NC,DecRoundOut       ; 100000 or more: six digits
        DEC (IY+W_T4+1)
        JR DecTryOut
DecTooLargeOut:
        INC (IY+W_T4+1)
        JR DecTryOut
DecRoundOut:
        BIT 7,H
        JR Z,DecDigitsOut
        INC DE                  ; rounded up (DE's carry into C)
        LD A,D
        OR E
        JR NZ,DecRoundedOut
        INC C
DecRoundedOut:
        LD A,E
        CP 40h
        JR NZ,DecDigitsOut
        LD A,D
        CP 42h
        JR NZ,DecDigitsOut
        LD A,C
        CP 0Fh
        JR NZ,DecDigitsOut
        LD C,01h                ; 999999.5 and up: 100000 and the next power
        LD DE,86A0h
        INC (IY+W_T4+1)
DecDigitsOut:
        POP HL
        POP HL
        POP HL
        ; The six digits into the work words W_T1...
        LD HL,(WORKSP)
        LD L,WS_LOW+W_T1
        LD IX,DecimalPowers
        LD B,5
DecDigitNextOut:
        LD A,'0'
DecDigitCountOut:
        PUSH AF
        LD A,E
        SUB (IX+0)
        LD E,A
        LD A,D
        SBC A,(IX+1)
        LD D,A
        LD A,C
        SBC A,(IX+2)
        LD C,A
        JR C,DecDigitBackOut
        POP AF
        INC A
        JR DecDigitCountOut
DecDigitBackOut:
        LD A,E
        ADD A,(IX+0)
        LD E,A
        LD A,D
        ADC A,(IX+1)
        LD D,A
        LD A,C
        ADC A,(IX+2)
        LD C,A
        POP AF
        LD (HL),A
        INC HL
        INC IX
        INC IX
        INC IX
        DJNZ DecDigitNextOut
        LD A,E
        ADD A,'0'
        LD (HL),A
        ; C = the index of the last digit that is not 0 (the first never is).
        LD C,5
DecLastOut:
        LD A,(HL)
        CP '0'
        JR NZ,DecFormOut
        DEC HL
        DEC C
        JR DecLastOut
DecFormOut:
        LD HL,(WORKSP)
        LD L,WS_LOW+W_T1
        LD A,(IY+W_T4+1)
        ADD A,2
        CP 8
        JR NC,DecScientificOut   ; k outside -2..5
        SUB 2
        JP M,DecSmallOut
        ; k + 1 digits before the point, the rest of them behind it.
        LD B,A
        INC B
        LD D,A
        CALL DecDigitRunOut
        LD A,C
        SUB D
        RET Z
        RET C
        LD B,A
DecFractionOut:
        LD A,'.'
        RST 18h                 ; Output
; DecDigitRunOut: outputs B characters from HL on, HL behind them.
DecDigitRunOut:
        LD A,(HL)
        RST 18h                 ; Output
        INC HL
        DJNZ DecDigitRunOut
        RET
DecSmallOut:
        LD A,'.'
        RST 18h                 ; Output
        LD A,(IY+W_T4+1)
        INC A
        LD A,'0'
        CALL NZ,Output          ; k = -2: .0ddd
        LD B,C
        INC B
        JR DecDigitRunOut
DecScientificOut:
        LD B,1
        CALL DecDigitRunOut
        LD B,C
        INC C
        DEC C
        CALL NZ,DecFractionOut
        LD A,'E'
        RST 18h                 ; Output
        LD A,(IY+W_T4+1)
        LD C,'+'
        OR A
        JP P,DecExpSignOut
        NEG
        LD C,'-'
DecExpSignOut:
        LD B,A
        LD A,C
        RST 18h                 ; Output
        LD A,B
        LD B,'0'-1
DecTensOut:
        INC B
        SUB 10
        JR NC,DecTensOut
        ADD A,'0'+10
        LD C,A
        LD A,B
        RST 18h                 ; Output
        LD A,C
        JP Output

DecimalPowers:
        DEFB 0A0h, 086h, 001h   ; 100000
        DEFB 010h, 027h, 000h   ; 10000
        DEFB 0E8h, 003h, 000h   ; 1000
        DEFB 064h, 000h, 000h   ; 100
        DEFB 00Ah, 000h, 000h   ; 10
