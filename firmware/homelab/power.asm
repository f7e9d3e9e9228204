; The power x^y and RND (functions.asm describes the numeric functions).

; FpPower: FAC = x ^ FAC for x the number at HL. An integral power from
; -32768 to 32767 is a product of squares (of 1 / x for a negative one;
; 0 ^ 0 = 1); otherwise x must be
; positive (0 ^ y is 0 for y > 0, "Division by zero" for y < 0).
FpPower:
        PUSH HL                 ; x
        CALL PushFac            ; y
        CALL FixBits
        JR NZ,PowerReal
        CALL FpToInt
        JR C,PowerReal
        POP HL
        POP HL
        POP HL
        POP HL
        PUSH DE                 ; n, for its sign
        BIT 7,D
        JR Z,PowerCount
        XOR A
        SUB E
        LD E,A
        SBC A,A
        SUB D
        LD D,A                  ; |n|
PowerCount:
        PUSH DE                 ; the bits of |n| left
        PUSH HL
        LD HL,FpOne
        RST 28h                 ; FpLoad
        POP HL
        CALL PushFac            ; the product, 1
        RST 28h                 ; FAC = x, the base
        LD HL,9
        ADD HL,SP
        BIT 7,(HL)
        JR Z,PowerStep
        LD HL,FpOne             ; a negative power: of 1 / x
        RST 20h                 ; FpArg
        CALL FpDiv
PowerStep:
        LD HL,7
        ADD HL,SP
        SRL (HL)
        DEC HL
        RR (HL)                 ; the lowest bit left
        JR NC,PowerSquare
        CALL PushFac
        LD HL,6
        ADD HL,SP
        PUSH HL
        CALL ArgMul             ; the product times the base
        POP HL
        CALL FpStore
        RST 30h                 ; ARG = the number pushed last
        POP AF                  ; (ARG is in every other register)
        POP AF
        POP AF
        CALL FpArgFac           ; the base again
PowerSquare:
        LD HL,6
        ADD HL,SP
        LD A,(HL)
        INC HL
        OR (HL)
        JR Z,PowerDone
        CALL FpFacArg
        CALL FpMul              ; the base squared
        JR PowerStep
PowerDone:
        LD HL,0
        ADD HL,SP
        RST 28h                 ; FpLoad: the product
        POP HL
        POP HL
        POP HL
        POP DE
        POP DE                  ; n
        RET
PowerReal:
        LD HL,6
        ADD HL,SP
        LD E,(HL)
        INC HL
        LD D,(HL)
        EX DE,HL
        RST 28h                 ; x
        LD A,(IY+W_FAC+4)
        OR A
        JR Z,PowerZero
        CALL FnLog
        RST 30h                 ; ARG = the number pushed last
        CALL FpMul              ; y ln x
        POP HL
        POP HL
        POP HL
        POP HL
        JP FnExp
PowerZero:
        LD HL,3
        ADD HL,SP
        BIT 7,(HL)
        JP NZ,DivisionByZero
        POP HL
        POP HL
        POP HL
        POP HL
        RET
; RND: the next number of the sequence, from 0 up to 1; RND(0) the last one
; again; RND(-x) starts the sequence again from x, so that it repeats.
FnRnd:
        LD A,(IY+W_FAC+4)
        OR A
        JR Z,RndLast
        BIT 7,(IY+W_FAC+3)
        CALL NZ,RndSeed
        CALL RndStep
RndLast:
        CALL SeedAddress
        CALL LoadLong
        CALL FpLoadLong
        LD A,(IY+W_FAC+4)
        SUB 32                  ; / 2^32
        LD (IY+W_FAC+4),A
        RET

; RndSeed: the generator's state from the bytes of FAC (never all 0).
; Clobbers AF, BC, DE, HL.
RndSeed:
        CALL SeedAddress
        LD A,(IY+W_FAC)
        XOR (IY+W_FAC+4)
        LD E,A
        LD D,(IY+W_FAC+1)
        LD C,(IY+W_FAC+2)
        LD B,(IY+W_FAC+3)
; RndStore: the state = BCDE, or a constant for 0. Clobbers AF.
RndStore:
        LD A,B
        OR C
        OR D
        OR E
        JR NZ,RndStoreBytes
        LD BC,2545h
        LD DE,0F491h
RndStoreBytes:
        LD (HL),E
        INC HL
        LD (HL),D
        INC HL
        LD (HL),C
        INC HL
        LD (HL),B
        DEC HL
        DEC HL
        DEC HL
        RET

; RndStep: one step of the generator: x ^= x << 13, x ^= x >> 17,
; x ^= x << 5. Clobbers AF, BC, DE, HL.
RndStep:
        CALL SeedAddress
        CALL LoadLong
        LD B,C
        LD C,D
        LD D,E
        LD E,0
        LD A,5
        CALL RndLeft
        CALL RndXor
        CALL LoadLong
        LD E,C
        LD D,B
        LD BC,0
        SRL D
        RR E
        CALL RndXor
        CALL LoadLong
        LD A,5
        CALL RndLeft
RndXor:
        LD A,(HL)
        XOR E
        LD (HL),A
        INC HL
        LD A,(HL)
        XOR D
        LD (HL),A
        INC HL
        LD A,(HL)
        XOR C
        LD (HL),A
        INC HL
        LD A,(HL)
        XOR B
        LD (HL),A
        DEC HL
        DEC HL
        DEC HL
        RET
; LoadLong: BCDE = the 4 bytes at HL (E first). Keeps HL.
LoadLong:
        LD E,(HL)
        INC HL
        LD D,(HL)
        INC HL
        LD C,(HL)
        INC HL
        LD B,(HL)
        DEC HL
        DEC HL
        DEC HL
        RET
RndLeft:
        SLA E
        RL D
        RL C
        RL B
        DEC A
        JR NZ,RndLeft
        RET
; SeedAddress: HL = the generator's state. Keeps every other register.
SeedAddress:
        LD HL,(WORKSP)
        LD L,WS_LOW+P_SEED
        RET
