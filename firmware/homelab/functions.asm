; BASIC's numeric functions on FAC: SQR by Newton's steps; LOG, EXP, SIN,
; COS, TAN and ATN by range reduction and polynomials fitted for the least
; greatest error on the reduced range (from about 1E-11 to 3E-10, below the
; numbers' own rounding); the power x^y by multiplications when y is an
; integer, otherwise as EXP(y * LOG(x)); RND from a 32-bit xorshift
; generator (power.asm has these two). Every routine takes its argument in
; FAC and leaves its result there; "Bad argument" for a number outside its domain. They clobber AF,
; BC, DE, HL and the alternate registers.

; FpPoly: FAC = P(FAC) by Horner's rule, for the polynomial at HL: the
; number of coefficients, then the coefficients from the highest power down.
FpPoly:
        CALL PushFac            ; z
        LD A,(HL)
        INC HL
        PUSH AF                 ; the coefficients left
        RST 28h                 ; FpLoad
        JR PolyCount
PolyTerm:
        PUSH AF
        PUSH HL
        LD HL,4
        ADD HL,SP
        CALL ArgMul             ; z
        POP HL
        PUSH HL
        RST 20h                 ; FpArg
        CALL FpAdd              ; FAC * z + the coefficient
        POP HL
        LD DE,5
        ADD HL,DE
PolyCount:
        POP AF
        DEC A
        JR NZ,PolyTerm
        JR DropNumber

; FpPolyOdd: FAC = FAC * P(FAC^2) for the polynomial at HL.
FpPolyOdd:
        CALL PushFac            ; x
        PUSH HL
        CALL FpFacArg
        CALL FpMul
        POP HL
        CALL FpPoly
        RST 30h                 ; ARG = the number pushed last
        CALL FpMul
; DropNumber: returns to the caller of the routine that jumped here, with
; the number its caller pushed dropped.
DropNumber:
        POP HL
        POP HL
        POP HL
        RET
; AddPopped: FAC = FAC + the number pushed, which goes; then returns.
AddPopped:
        RST 30h                 ; ARG = the number pushed last
        POP AF                  ; (ARG is in every other register)
        POP AF
        POP AF
        JP FpAdd

; SQR: five of Newton's steps y = (y + x / y) / 2 from x with its exponent
; halved.
FnSqr:
        LD A,(IY+W_FAC+4)
        OR A
        RET Z
        BIT 7,(IY+W_FAC+3)
        JP NZ,BasicBadArgument
        CALL PushFac            ; x
        ADD A,129
        RRA
        LD (IY+W_FAC+4),A
        LD B,5
SqrStep:
        PUSH BC
        CALL PushFac            ; y
        LD HL,8
        ADD HL,SP
        RST 20h                 ; FpArg
        CALL FpDiv              ; x / y
        RST 30h                 ; ARG = the number pushed last
        CALL FpAdd
        DEC (IY+W_FAC+4)        ; halved
        POP HL
        POP HL
        POP HL
        POP BC
        DJNZ SqrStep
        JR DropNumber

; LOG: x = m * 2^E with m from 0.707 to 1.414; ln m = 2z Q(z^2) for
; z = (m - 1) / (m + 1); ln x = ln m + E ln 2.
FnLog:
        LD A,(IY+W_FAC+4)
        OR A
        JP Z,BasicBadArgument
        BIT 7,(IY+W_FAC+3)
        JP NZ,BasicBadArgument
        SUB 128
        LD (IY+W_FAC+4),128     ; m from 0.5 up to 1
        PUSH AF                 ; E
        LD HL,FpSqrtHalf
        RST 20h                 ; FpArg
        CALL FpCmp              ; 1 when m < sqrt(1/2)
        POP BC                  ; B = E
        DEC A
        JR NZ,LogReduced
        INC (IY+W_FAC+4)        ; m * 2
        DEC B
LogReduced:
        PUSH BC
        CALL PushFac            ; m
        LD HL,FpMinusOne
        RST 20h                 ; FpArg
        CALL FpAdd              ; m - 1, exact
        CALL PushFacRecall
        LD HL,FpOne
        RST 20h                 ; FpArg
        CALL FpAdd              ; m + 1
        RST 30h                 ; ARG = the number pushed last
        CALL FpDiv              ; z
        LD HL,12
        ADD HL,SP
        LD SP,HL
        LD HL,LogTable
        CALL FpPolyOdd
        LD A,(IY+W_FAC+4)
        OR A
        JR Z,LogScaled
        INC (IY+W_FAC+4)        ; doubled: ln m
LogScaled:
        POP BC
        LD A,B
        OR A
        RET Z
        LD A,B
        CALL PushFac
        LD E,A
        ADD A,A
        SBC A,A
        LD D,A
        CALL FpLoadInt          ; E
        LD HL,FpLn2
        CALL ArgMul
        JP AddPopped

; EXP: x = n ln 2 + r with n = round(x / ln 2) and r from x - n ln 2 in two
; steps (the first product exact); e^x = 2^n P(r).
FnExp:
        CALL PushFac            ; x
        LD HL,FpInvLn2
        CALL ArgMul
        LD HL,FpHalf
        RST 20h                 ; FpArg
        CALL FpAdd
        CALL FpInt
        CALL FpToInt            ; DE = n
        JR NC,ExpReduce
        BIT 7,(IY+W_FAC+3)
        JP Z,Overflow
        CALL FpZeroFac          ; far below 0: too small
        JP DropNumber
ExpReduce:
        PUSH DE
        CALL PushFac            ; n
        LD HL,FpLn2High
        CALL ArgMul             ; n C1
        LD HL,8
        ADD HL,SP
        RST 20h                 ; FpArg
        CALL FpSub              ; x - n C1
        CALL PushFacRecall
        LD HL,FpLn2Low
        CALL ArgMul             ; n C2
        RST 30h                 ; ARG = the number pushed last
        CALL FpSub              ; r
        LD HL,12
        ADD HL,SP
        LD SP,HL
        LD HL,ExpTable
        CALL FpPoly
        POP DE
        POP HL
        POP HL
        POP HL
        LD L,(IY+W_FAC+4)
        LD H,0
        ADD HL,DE               ; the exponent + n
        LD A,H
        OR A
        JR NZ,ExpRange
        OR L
        JP Z,FpZeroFac
        LD (IY+W_FAC+4),A
        RET
ExpRange:
        JP P,Overflow
        JP FpZeroFac

; SIN and COS: n = round(x * 2/pi), r = x - n pi/2 in two steps; by the
; quadrant n (+1 for COS) mod 4: sin r, cos r, -sin r, -cos r.
FnCos:
        LD C,1
        JR Trig
FnSin:
        LD C,0
Trig:
        PUSH BC                 ; the quadrant's offset
        CALL PushFac            ; x
        LD HL,FpTwoOverPi
        CALL ArgMul
        LD HL,FpHalf
        RST 20h                 ; FpArg
        CALL FpAdd
        CALL FpInt              ; n
        CALL FpTruncLong
        JP C,BasicBadArgument   ; too large to tell the quadrant
        LD A,E
        BIT 7,(IY+W_FAC+3)
        JR Z,TrigQuadrant
        NEG
TrigQuadrant:
        LD HL,6
        ADD HL,SP
        ADD A,(HL)
        AND 3
        LD (HL),A
        CALL PushFac            ; n
        LD HL,FpHalfPiHigh
        CALL ArgMul             ; n P1
        LD HL,6
        ADD HL,SP
        RST 20h                 ; FpArg
        CALL FpSub              ; x - n P1
        CALL PushFacRecall
        LD HL,FpHalfPiLow
        CALL ArgMul             ; n P2
        RST 30h                 ; ARG = the number pushed last
        CALL FpSub              ; r
        LD HL,18
        ADD HL,SP
        LD SP,HL
        POP BC                  ; C = the quadrant
        LD A,C
        PUSH AF
        LD HL,SinTable
        RRA
        JR NC,TrigSin
        CALL FpFacArg
        CALL FpMul
        LD HL,CosTable
        CALL FpPoly
        JR TrigSign
TrigSin:
        CALL FpPolyOdd
TrigSign:
        POP AF
        AND 2
        RET Z
        JP FpNeg

; TAN = SIN / COS.
FnTan:
        CALL PushFac
        CALL FnSin
        CALL PushFacRecall
        CALL FnCos
        RST 30h                 ; ARG = the number pushed last
        CALL FpDiv
        LD HL,12
        ADD HL,SP
        LD SP,HL
        RET

; ATN: |x| > 1 by pi/2 - atn(1/x); above tan(pi/12) by
; pi/6 + atn((x sqrt 3 - 1) / (x + sqrt 3)); then x P(x^2).
FnAtn:
        LD A,(IY+W_FAC+3)
        PUSH AF                 ; the sign
        RES 7,(IY+W_FAC+3)
        LD HL,FpOne
        RST 20h                 ; FpArg
        CALL FpCmp
        PUSH AF                 ; 0FFh: 1/x taken
        INC A
        JR NZ,AtnSmall
        LD HL,FpOne
        RST 20h                 ; FpArg
        CALL FpDiv
AtnSmall:
        LD HL,FpTanTwelfth
        RST 20h                 ; FpArg
        CALL FpCmp
        PUSH AF                 ; 0FFh: the pi/6 step taken
        INC A
        JR NZ,AtnCore
        CALL PushFac
        LD HL,FpSqrt3
        CALL ArgMul
        LD HL,FpMinusOne
        RST 20h                 ; FpArg
        CALL FpAdd              ; x sqrt 3 - 1
        CALL PushFacRecall
        LD HL,FpSqrt3
        RST 20h                 ; FpArg
        CALL FpAdd              ; x + sqrt 3
        RST 30h                 ; ARG = the number pushed last
        CALL FpDiv
        LD HL,12
        ADD HL,SP
        LD SP,HL
AtnCore:
        LD HL,AtnTable
        CALL FpPolyOdd
        POP AF
        INC A
        JR NZ,AtnSixth
        LD HL,FpPiSixth
        RST 20h                 ; FpArg
        CALL FpAdd
AtnSixth:
        POP AF
        INC A
        JR NZ,AtnInverse
        LD HL,FpHalfPi
        RST 20h                 ; FpArg
        CALL FpSub              ; pi/2 - atn(1/x)
AtnInverse:
        POP AF
        AND 80h
        RET Z
        JP FpNeg

; sin r / r for |r| <= pi/4, in powers of r^2
SinTable:
        DEFB 5
        DEFB 08Ch, 0D5h, 05Bh, 036h, 06Eh       ; 2.7173568E-06
        DEFB 0B4h, 074h, 007h, 0D0h, 074h       ; -1.9839203E-04
        DEFB 0A6h, 083h, 088h, 008h, 07Ah       ; 8.3333288E-03
        DEFB 0A5h, 0AAh, 0AAh, 0AAh, 07Eh       ; -0.16666667
        DEFB 000h, 000h, 000h, 000h, 081h       ; 1
; cos r for |r| <= pi/4, in powers of r^2
CosTable:
        DEFB 5
        DEFB 08Dh, 09Eh, 083h, 04Ch, 071h       ; 2.4379985E-05
        DEFB 0B7h, 0C3h, 003h, 0B6h, 077h       ; -1.3886620E-03
        DEFB 046h, 09Dh, 0AAh, 02Ah, 07Ch       ; 4.1666617E-02
        DEFB 0DFh, 0FFh, 0FFh, 0FFh, 07Fh       ; -0.49999999
        DEFB 000h, 000h, 000h, 000h, 081h       ; 1
; ln((1 + z) / (1 - z)) / 2z for |z| <= 0.1716, in powers of z^2
LogTable:
        DEFB 5
        DEFB 044h, 034h, 070h, 072h, 07Dh       ; 0.11837807
        DEFB 061h, 069h, 015h, 012h, 07Eh       ; 0.14265980
        DEFB 07Fh, 05Eh, 0CDh, 04Ch, 07Eh       ; 0.20000217
        DEFB 063h, 0AAh, 0AAh, 02Ah, 07Fh       ; 0.33333332
FpOne:                                          ; the table's last and the constant
        DEFB 000h, 000h, 000h, 000h, 081h       ; 1
FpMinusOne:
        DEFB 000h, 000h, 000h, 080h, 081h
FpHalf:
        DEFB 000h, 000h, 000h, 000h, 080h
; e^r for |r| <= ln 2 / 2
ExpTable:
        DEFB 8
        DEFB 073h, 04Dh, 05Bh, 04Fh, 074h       ; 1.9775071E-04
        DEFB 0B6h, 055h, 0D2h, 036h, 077h       ; 1.3948183E-03
        DEFB 050h, 07Dh, 089h, 008h, 07Ah       ; 8.3335613E-03
        DEFB 03Ah, 034h, 0AAh, 02Ah, 07Ch       ; 4.1666225E-02
        DEFB 0A2h, 0A9h, 0AAh, 02Ah, 07Eh       ; 0.16666665
        DEFB 02Dh, 000h, 000h, 000h, 080h       ; 0.50000001
        DEFB 001h, 000h, 000h, 000h, 081h       ; 1.00000000
        DEFB 000h, 000h, 000h, 000h, 081h       ; 1
; atn x / x for |x| <= tan(pi/12), in powers of x^2
AtnTable:
        DEFB 5
        DEFB 0B8h, 041h, 044h, 045h, 07Dh       ; 9.6321596E-02
        DEFB 000h, 0FDh, 05Dh, 091h, 07Eh       ; -0.14196010
        DEFB 0E9h, 0E2h, 0C6h, 04Ch, 07Eh       ; 0.19997744
        DEFB 0F8h, 0A3h, 0AAh, 0AAh, 07Fh       ; -0.33333313
        DEFB 0FFh, 0FFh, 0FFh, 07Fh, 080h       ; 0.99999999972
