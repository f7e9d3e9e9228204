; The floating-point package's moves of FAC (fp.asm describes the forms),
; in the gap behind the extension ROM's services.

; FpFacArg: ARG = FAC. Clobbers A.
FpFacArg:
        LD E,(IY+W_FAC)
        LD D,(IY+W_FAC+1)
        LD C,(IY+W_FAC+2)
        LD A,(IY+W_FAC+3)
        LD H,(IY+W_FAC+4)
        LD B,A
        AND 80h
        LD L,A
        SET 7,B
        RET

; FpZeroFac: FAC = 0. Out: A = 0.
FpZeroFac:
        XOR A
        LD (IY+W_FAC),A
        LD (IY+W_FAC+1),A
        LD (IY+W_FAC+2),A
        LD (IY+W_FAC+3),A
        LD (IY+W_FAC+4),A
        RET

; FpLoad: FAC = the number at HL; HL behind it. Clobbers BC, DE.
FpLoad:
        LD DE,(WORKSP)
        LD E,WS_LOW+W_FAC
        LDI
        LDI
        LDI
        LDI
        LDI
        RET

; FpStore: the number at HL = FAC; HL behind it. Clobbers BC, DE.
FpStore:
        EX DE,HL
        LD HL,(WORKSP)
        LD L,WS_LOW+W_FAC
        LDI
        LDI
        LDI
        LDI
        LDI
        EX DE,HL
        RET

