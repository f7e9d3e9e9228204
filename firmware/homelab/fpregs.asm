; The floating-point package's moves between ARG and memory that the
; package uses most (fp.asm describes the forms), in the gap before the
; warm start's fixed address.

; FpArg: ARG = the number at HL. Clobbers A.
FpArg:
        LD E,(HL)
        INC HL
        LD D,(HL)
        INC HL
        LD C,(HL)
        INC HL
        LD A,(HL)
        INC HL
        LD H,(HL)
        LD B,A
        AND 80h
        LD L,A
        SET 7,B
        RET

; FpArgFac: FAC = ARG. Keeps every register but A.
FpArgFac:
        LD (IY+W_FAC),E
        LD (IY+W_FAC+1),D
        LD (IY+W_FAC+2),C
        LD A,B
        AND 7Fh
        OR L
        LD (IY+W_FAC+3),A
        LD (IY+W_FAC+4),H
        RET

