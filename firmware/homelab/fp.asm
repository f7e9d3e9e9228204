; BASIC's numbers: binary floating point with a 32-bit mantissa.
;
; A number takes 5 bytes, low byte first: the mantissa m0 m1 m2 m3 and the
; exponent e. Its value is the binary fraction 0.1m (from 0.5 up to 1; the
; leading 1 is not stored, bit 7 of m3 holds the sign instead) times
; 2^(e-128); e = 0 is the number 0. Integers are exact up to 2^32, and the
; numbers run from about 1.5E-39 to 1.7E38.
;
; FAC, the accumulator (W_FAC in the work area), holds a number in that
; form. An operation takes its other operand unpacked in registers, ARG:
; BCDE the mantissa with its leading 1 (B the highest byte), H the exponent
; (0: the number 0), L the sign (bit 7; the other bits 0). FpArg loads ARG
; from a number in memory. Results are rounded to the nearest (halfway
; upwards) from a guard byte; one too large is "Overflow", one too small
; becomes 0. The alternate registers are the operations' work space.

; PushFac: pushes FAC for its caller, so that the number lies at the
; caller's SP (6 bytes taken). Keeps AF, HL. Clobbers BC, DE.
PushFac:
        POP BC
PushFacBC:
        LD E,(IY+W_FAC+4)
        PUSH DE
        LD E,(IY+W_FAC+2)
        LD D,(IY+W_FAC+3)
        PUSH DE
        LD E,(IY+W_FAC)
        LD D,(IY+W_FAC+1)
        PUSH DE
        PUSH BC
        RET

; PushFacRecall: PushFac, then FAC = the number pushed before it (now 6
; bytes further up). Keeps HL. Clobbers AF, BC, DE, IX.
PushFacRecall:
        POP IX
        LD BC,PushFacRecalled
        JR PushFacBC
PushFacRecalled:
        PUSH IX
        PUSH HL
        LD HL,10
        ADD HL,SP
        RST 28h                 ; FpLoad
        POP HL
        RET

; FpLoadA: FAC = A (0-255). Clobbers AF, BC, DE, HL.
FpLoadA:
        LD E,A
        LD D,0
; FpLoadInt: FAC = DE (-32768..32767). Clobbers AF, BC, DE, HL.
FpLoadInt:
        LD A,D
        LD (IY+W_FSIGN),A
        OR E
        JP Z,FpZeroFac
        BIT 7,D
        JR Z,LoadIntPlus
        XOR A
        SUB E
        LD E,A
        SBC A,A
        SUB D
        LD D,A
LoadIntPlus:
        LD BC,0
        JR FpLoadMagnitude

; FpLoadLong: FAC = BCDE (0 to 2^32 - 1). Clobbers AF, BC, DE, HL.
FpLoadLong:
        XOR A
        LD (IY+W_FSIGN),A
FpLoadMagnitude:
        LD H,0
        EXX
        LD HL,128+32
        EXX
; FpFinish: FAC = the mantissa BCDE with the guard byte H below it, the
; exponent HL' (biased, any 16-bit value) and the sign in bit 7 of W_FSIGN:
; normalised, rounded and checked for its range. Clobbers AF, BC, DE, HL,
; HL'.
FpFinish:
        LD A,B
        OR A
        JR NZ,FinishBits
FinishBytes:
        OR C
        OR D
        OR E
        OR H
        JP Z,FpZeroFac          ; nothing left: 0
        LD B,C
        LD C,D
        LD D,E
        LD E,H
        LD H,0
        EXX
        LD BC,-8
        ADD HL,BC
        EXX
        LD A,B
        OR A
        JR Z,FinishBytes
FinishBits:
        JP M,FinishRound
FinishShift:
        SLA H
        RL E
        RL D
        RL C
        RL B
        EXX
        DEC HL
        EXX
        JP P,FinishShift
FinishRound:
        BIT 7,H
        JR Z,FinishRange
        INC E
        JR NZ,FinishRange
        INC D
        JR NZ,FinishRange
        INC C
        JR NZ,FinishRange
        INC B
        JR NZ,FinishRange
        LD B,80h                ; rounded up to the next power of 2
        EXX
        INC HL
        EXX
FinishRange:
        EXX
        LD A,H
        EXX
        OR A
        JR NZ,FinishOut
        EXX
        LD A,L
        EXX
        OR A
        JP Z,FpZeroFac          ; too small: 0
        LD H,A
        LD A,(IY+W_FSIGN)
        AND 80h
        LD L,A
        JP FpArgFac
FinishOut:
        JP P,Overflow
        JP FpZeroFac

; FpSub: FAC = ARG - FAC. FpAdd: FAC = ARG + FAC. Clobber AF, BC, DE,
; HL, the alternate registers.
FpSub:
        LD A,(IY+W_FAC+3)
        XOR 80h
        LD (IY+W_FAC+3),A
FpAdd:
        INC H
        DEC H
        RET Z                   ; ARG = 0: FAC is the sum
        LD A,(IY+W_FAC+4)
        OR A
        JP Z,FpArgFac           ; FAC = 0: ARG is
        SUB H
        JR NC,AddShift
        CALL FpSwap             ; FAC gets the larger exponent
        LD A,(IY+W_FAC+4)
        SUB H
AddShift:
        CP 33
        RET NC                  ; ARG is too small to change FAC
        LD H,0
        CALL MantissaRight      ; ARG lined up with FAC, H its guard byte
        EXX
        LD H,0
        LD L,(IY+W_FAC+4)
        EXX
        LD A,(IY+W_FAC+3)
        LD (IY+W_FSIGN),A
        XOR L
        JP M,AddOpposite
        LD A,(IY+W_FAC)
        ADD A,E
        LD E,A
        LD A,(IY+W_FAC+1)
        ADC A,D
        LD D,A
        LD A,(IY+W_FAC+2)
        ADC A,C
        LD C,A
        LD A,(IY+W_FAC+3)
        SET 7,A                 ; the leading 1 (keeping the carry)
        ADC A,B
        LD B,A
        JP NC,FpFinish
        RR B                    ; the carry becomes the top bit
        RR C
        RR D
        RR E
        RR H
        EXX
        INC HL
        EXX
        JP FpFinish
AddOpposite:
        XOR A                   ; |FAC| - |ARG|
        SUB H
        LD H,A
        LD A,(IY+W_FAC)
        SBC A,E
        LD E,A
        LD A,(IY+W_FAC+1)
        SBC A,D
        LD D,A
        LD A,(IY+W_FAC+2)
        SBC A,C
        LD C,A
        LD A,(IY+W_FAC+3)
        SET 7,A
        SBC A,B
        LD B,A
        JP NC,FpFinish
        CALL MantissaNegate     ; |ARG| was larger: the sign is ARG's
        LD (IY+W_FSIGN),L
        JP FpFinish

; MantissaRight: shifts BCDE and the guard byte H right by A bits (bits
; from 32 on leave only what reaches the guard). Clobbers AF.
MantissaRight:
        CP 8
        JR C,RightBits
        LD H,E
        LD E,D
        LD D,C
        LD C,B
        LD B,0
        SUB 8
        JR MantissaRight
RightBits:
        OR A
        RET Z
RightBit:
        SRL B
        RR C
        RR D
        RR E
        RR H
        DEC A
        JR NZ,RightBit
        RET

; MantissaNegate: BCDEH = -BCDEH. Clobbers AF.
MantissaNegate:
        XOR A
        SUB H
        LD H,A
        LD A,0
        SBC A,E
        LD E,A
        LD A,0
        SBC A,D
        LD D,A
        LD A,0
        SBC A,C
        LD C,A
        LD A,0
        SBC A,B
        LD B,A
        RET

; FpSwap: exchanges ARG and FAC. Clobbers A and the alternate registers.
FpSwap:
        EXX
        CALL FpFacArg
        EXX
        CALL FpArgFac
        EXX
        RET

; ArgMul: FAC = the number at HL * FAC.
ArgMul:
        RST 20h                 ; FpArg
; FpMul: FAC = ARG * FAC. The multiplier's bits are taken lowest first, a
; byte of zeros at a time when there are any (integers have them), so the
; product of an integer costs little more than its bits.
; Clobbers AF, BC, DE, HL, the alternate registers.
FpMul:
        INC H
        DEC H
        JP Z,FpZeroFac
        LD A,(IY+W_FAC+4)
        OR A
        RET Z
        LD A,(IY+W_FAC+3)
        XOR L
        LD (IY+W_FSIGN),A
        LD A,(IY+W_FAC+4)
        ADD A,H
        LD L,A
        LD A,0
        ADC A,A
        LD H,A                  ; the exponents' sum
        PUSH BC
        LD BC,-128
        ADD HL,BC
        POP BC
        PUSH HL                 ; the product's exponent
        ; The multiplier is FAC's mantissa, unless ARG's ends in a zero byte
        ; and FAC's does not.
        LD A,E
        OR A
        JR NZ,MulSetUp
        OR (IY+W_FAC)
        JR Z,MulSetUp
        LD (IY+W_FAC),E
        LD E,A
        LD A,(IY+W_FAC+1)
        LD (IY+W_FAC+1),D
        LD D,A
        LD A,(IY+W_FAC+2)
        LD (IY+W_FAC+2),C
        LD C,A
        LD A,(IY+W_FAC+3)
        LD (IY+W_FAC+3),B
        OR 80h
        LD B,A
MulSetUp:
        ; The multiplicand in DE DE' (high, low word), the product in HL HL'
        ; and the guard byte A.
        PUSH DE
        LD D,B
        LD E,C
        EXX
        POP DE
        LD HL,0
        EXX
        LD HL,0
        XOR A
        LD C,(IY+W_FAC)
        CALL MulByte
        LD C,(IY+W_FAC+1)
        CALL MulByte
        LD C,(IY+W_FAC+2)
        CALL MulByte
        LD C,(IY+W_FAC+3)
        SET 7,C
        CALL MulByte
        LD B,H
        LD C,L
        LD L,A
        EXX
        PUSH HL
        EXX
        POP DE
        LD H,L
        EXX
        POP HL
        EXX
        JP FpFinish

; MulByte: the 8 multiplier bits in C: for each, from the lowest, the
; product gets the multiplicand added when it is 1 and moves right a bit.
; Clobbers F, B, C (and BC' for a zero byte).
MulByte:
        INC C
        DEC C
        JR Z,MulZero
        LD B,8
MulBit:
        SRL C
        JR NC,MulShift
        EXX
        ADD HL,DE
        EXX
        ADC HL,DE
MulShift:
        RR H
        RR L
        EXX
        RR H
        RR L
        EXX
        RRA
        DJNZ MulBit
        RET
MulZero:
        PUSH HL                 ; the product moves right a byte
        EXX
        LD A,L
        LD L,H
        POP BC
        LD H,C
        EXX
        LD L,H
        LD H,0
        RET

; FpDiv: FAC = ARG / FAC; "Division by zero" when FAC is 0. Long division
; of the mantissas gives 34 bits of the quotient (a power of 2 as the
; divisor gives ARG's mantissa at once).
; Clobbers AF, BC, DE, HL, the alternate registers.
FpDiv:
        LD A,(IY+W_FAC+4)
        OR A
        JP Z,DivisionByZero
        INC H
        DEC H
        JP Z,FpZeroFac
        LD A,(IY+W_FAC+3)
        XOR L
        LD (IY+W_FSIGN),A
        LD A,H
        SUB (IY+W_FAC+4)
        LD L,A
        SBC A,A
        LD H,A                  ; the exponents' difference
        PUSH BC
        LD BC,129
        ADD HL,BC
        POP BC
        PUSH HL                 ; the quotient's exponent
        LD A,(IY+W_FAC)
        OR (IY+W_FAC+1)
        OR (IY+W_FAC+2)
        JR NZ,DivLong
        LD A,(IY+W_FAC+3)
        ADD A,A
        JR NZ,DivLong
        LD H,A                  ; a power of 2: the mantissa is ARG's
        JR DivDone
DivLong:
        ; The remainder in HL HL' (high, low word), the divisor in DE DE'.
        PUSH DE
        LD H,B
        LD L,C
        LD D,(IY+W_FAC+3)
        SET 7,D
        LD E,(IY+W_FAC+2)
        EXX
        POP HL
        LD D,(IY+W_FAC+1)
        LD E,(IY+W_FAC)
        OR A
        SBC HL,DE               ; the quotient's first bit (2^0)
        EXX
        SBC HL,DE
        LD C,0                  ; it fits: 1 (the bits are collected inverted)
        JR NC,DivFirst
        EXX
        ADD HL,DE
        EXX
        ADC HL,DE
        INC C
DivFirst:
        LD B,7
        LD A,4                  ; the bytes: the first with 7 bits more
DivByte:
        EX AF,AF'               ; the count kept in A'
        CALL DivBits
        LD A,C
        CPL
        PUSH AF                 ; the byte
        EX AF,AF'
        LD B,8
        DEC A
        JR NZ,DivByte
        LD C,0FFh
        LD B,2
        CALL DivBits
        LD A,C
        CPL
        RRCA
        RRCA
        LD H,A                  ; the last two bits: the guard
        POP AF
        LD E,A
        POP AF
        LD D,A
        POP AF
        LD C,A
        POP AF
        LD B,A
DivDone:
        EXX
        POP HL
        EXX
        JP FpFinish

; DivBits: B more bits of the quotient into C from the right, each
; inverted (1 where the divisor did not fit). The remainder's top byte
; against the divisor's mostly decides without a trial subtraction.
; Clobbers AF, B, and the remainder as it goes.
DivBits:
        EXX
        ADD HL,HL
        EXX
        ADC HL,HL
        JR C,DivOver            ; the remainder passed 2^32: the divisor fits
        LD A,H
        CP D
        JR C,DivBit             ; below the divisor's top byte: it does not fit
        JR Z,DivTry
DivOver:
        EXX
        OR A
        SBC HL,DE
        EXX
        SBC HL,DE
        OR A                    ; it fits
DivBit:
        RL C
        DJNZ DivBits
        RET
DivTry:
        EXX
        SBC HL,DE               ; carry is clear: the top bytes are equal
        EXX
        SBC HL,DE
        JR NC,DivBit            ; it fits
        EXX
        ADD HL,DE
        EXX
        ADC HL,DE               ; back, with the carry set: it does not fit
        JR DivBit

; FpCmp: A = 1 when ARG > FAC, 0 when they are equal, 0FFh when ARG < FAC.
; Clobbers F, H.
FpCmp:
        LD A,(IY+W_FAC+4)
        OR A
        JR Z,CmpSignArg
        INC H
        DEC H
        JR Z,CmpSignFac
        LD A,(IY+W_FAC+3)
        XOR L
        JP M,CmpSignArg         ; the signs differ: ARG's decides
        LD A,H
        CP (IY+W_FAC+4)
        JR NZ,CmpMagnitude
        LD A,(IY+W_FAC+3)
        OR 80h
        LD H,A
        LD A,B
        CP H
        JR NZ,CmpMagnitude
        LD A,C
        CP (IY+W_FAC+2)
        JR NZ,CmpMagnitude
        LD A,D
        CP (IY+W_FAC+1)
        JR NZ,CmpMagnitude
        LD A,E
        CP (IY+W_FAC)
        JR NZ,CmpMagnitude
        XOR A
        RET
CmpMagnitude:
        SBC A,A                 ; 0FFh when |ARG| < |FAC|, 0 when larger
        OR 1
        BIT 7,L
        RET Z
        NEG                     ; both negative: the other way round
        RET
CmpSignArg:
        XOR A
        OR H
        RET Z
        LD A,1
        BIT 7,L
        RET Z
        LD A,0FFh
        RET
CmpSignFac:
        LD A,(IY+W_FAC+3)
        RLA
        LD A,0FFh
        RET NC
        LD A,1
        RET

; FpNeg: FAC = -FAC. FpAbs: FAC = |FAC|. Keep every register but AF; out
; with carry clear. The number 0 keeps its clear sign bit, so that it never
; prints or compares as a negative number.
FpNeg:
        LD A,(IY+W_FAC+4)
        OR A
        RET Z
        LD A,(IY+W_FAC+3)
        XOR 80h
        LD (IY+W_FAC+3),A
        RET
FpAbs:
        RES 7,(IY+W_FAC+3)
        OR A
        RET

; FpSgn: FAC = -1, 0 or 1 as FAC is negative, 0 or positive. Clobbers AF.
FpSgn:
        LD A,(IY+W_FAC+4)
        OR A
        RET Z
        LD (IY+W_FAC+4),129
        XOR A
        LD (IY+W_FAC),A
        LD (IY+W_FAC+1),A
        LD (IY+W_FAC+2),A
        LD A,(IY+W_FAC+3)
        AND 80h
        LD (IY+W_FAC+3),A
        RET

; FpTruncLong: BCDE = |FAC| with its fraction cut off, H = the fraction's
; first 8 bits. C set when |FAC| is 2^32 or more. Clobbers AF, L.
FpTruncLong:
        CALL FpFacArg
        LD A,128+32
        SUB H
        RET C                   ; 2^32 or more
        CP 34
        JR C,TruncLongShift
        LD A,34                 ; below 1/4: 0 whatever the mantissa
TruncLongShift:
        LD H,0
        CALL MantissaRight
        OR A
        RET

; FpRoundLong: BCDE = |FAC| rounded to the nearest integer, halfway upwards.
; C set when that is 2^32 or more. Clobbers AF, HL.
FpRoundLong:
        CALL FpTruncLong
        RET C
        BIT 7,H
        RET Z
        INC E
        JR NZ,RoundLongDone
        INC D
        JR NZ,RoundLongDone
        INC C
        JR NZ,RoundLongDone
        INC B
        SCF
        RET Z
RoundLongDone:
        OR A
        RET

; FpToInt: DE = FAC rounded to the nearest integer (halfway away from 0).
; C set when that is outside -32768..32767. Clobbers AF, BC, HL.
FpToInt:
        CALL FpRoundLong
        RET C
        LD A,B
        OR C
        SCF
        RET NZ
        BIT 7,(IY+W_FAC+3)
        JR NZ,ToIntMinus
        LD A,D
        RLA                     ; C for 32768 and up
        RET
ToIntMinus:
        LD A,D
        CP 80h
        JR C,ToIntNegate
        CCF
        RET NZ                  ; above 32768
        LD A,E
        OR A
        SCF
        RET NZ
ToIntNegate:
        XOR A
        SUB E
        LD E,A
        SBC A,A
        SUB D
        LD D,A
        OR A
        RET

; FpFix: FAC = FAC with its fraction cut off (toward 0). FpInt: FAC = the
; largest integer not above FAC. Clobber AF, BC, DE, HL, the alternate
; registers.
FpInt:
        LD A,(IY+W_FAC+3)
        PUSH AF
        CALL FixBits
        POP BC
        RET Z                   ; no fraction
        BIT 7,B
        RET Z
        LD HL,FpMinusOne        ; negative: one lower
        RST 20h                 ; FpArg
        JP FpAdd
FpFix:
; FixBits: cuts FAC's fraction off; NZ when there was one.
FixBits:
        LD A,(IY+W_FAC+4)
        SUB 129
        JR NC,FixLarge
        ADD A,129
        RET Z                   ; 0
        CALL FpZeroFac          ; below 1: all fraction
        INC A
        RET
FixLarge:
        CP 31
        JR NC,FixNone           ; no fraction bits
        CPL
        ADD A,32                ; the fraction's bits: 31 - (e - 129)
        LD HL,(WORKSP)
        LD L,WS_LOW+W_FAC
        LD C,0                  ; what was cut, ORed
FixByte:
        SUB 8
        JR C,FixPart
        LD B,A
        LD A,(HL)
        OR C
        LD C,A
        LD (HL),0
        INC HL
        LD A,B
        JR FixByte
FixPart:
        ADD A,9
        LD B,A
        LD A,0FFh
        JR FixMaskCount
FixMaskShift:
        ADD A,A
FixMaskCount:
        DJNZ FixMaskShift
        LD B,A                  ; the bits of (HL) that stay
        CPL
        AND (HL)
        OR C
        LD C,A
        LD A,B
        AND (HL)
        LD (HL),A
        LD A,C
        OR A
        RET
FixNone:
        XOR A
        RET

; FpPow10: FAC = 10^A (A = 0-63) as a product of the powers 10^(2^k).
; Clobbers AF, BC, DE, HL, the alternate registers.
FpPow10:
        PUSH AF
        LD HL,FpOne
        RST 28h                 ; FpLoad
        POP AF
        LD HL,Pow10Table
Pow10Bit:
        OR A
        RET Z
        SRL A
        PUSH AF
        PUSH HL
        JR NC,Pow10Next
        CALL ArgMul
Pow10Next:
        POP HL
        LD DE,5
        ADD HL,DE
        POP AF
        JR Pow10Bit

Pow10Table:
        DEFB 000h, 000h, 000h, 020h, 084h       ; 10
        DEFB 000h, 000h, 000h, 048h, 087h       ; 100
        DEFB 000h, 000h, 040h, 01Ch, 08Eh       ; 1E4
        DEFB 000h, 020h, 0BCh, 03Eh, 09Bh       ; 1E8
        DEFB 0BFh, 0C9h, 01Bh, 00Eh, 0B6h       ; 1E16
        DEFB 0A8h, 0ADh, 0C5h, 01Dh, 0EBh       ; 1E32
