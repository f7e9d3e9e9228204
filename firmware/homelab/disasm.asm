; The monitor's disassembler: U a [n] lists n instructions (8 without n)
; from a, a line each: the address, the bytes and the instruction in the
; usual mnemonics, numbers in hex with an H (relative jumps as their
; targets). Opcodes that no instruction has show as UNDEFINED and take one
; byte, like a prefix that nothing follows. While it decodes: W_T1 = the
; instruction's address, W_T2 = the index register (0: HL, 1: IX, 2: IY),
; W_T2+1 = the displacement, W_T3 = 1 when (IX+d) stands for (HL), so that
; H and L stay themselves.

MonList:
        CALL NeedHex
        PUSH DE
        LD DE,8
        CALL SkipBlanks
        OR A
        JR Z,MonListGo
        CALL NeedHex
        CALL NeedEnd
MonListGo:
        LD B,E
        POP HL
        LD A,D
        OR A
        JR Z,MonListCount
        LD B,255
MonListCount:
        LD A,B
        OR A
        RET Z
MonListLine:
        PUSH BC
        CALL BreakPressed
        JR Z,MonListDone
        CALL ListInstruction
        POP BC
        DJNZ MonListLine
        RET
MonListDone:
        POP BC
        RET

; ListInstruction: the line of the instruction at HL; HL behind it.
ListInstruction:
        PUSH HL
        LD DE,NullOutput        ; a first, silent pass finds the length
        LD (OUTVEC),DE
        CALL Decode
        LD DE,PutChar
        LD (OUTVEC),DE
        POP DE
        OR A
        SBC HL,DE
        LD B,L                  ; the length, 1-4
        EX DE,HL
        CALL PrintHex16
        CALL PrintBlank
        PUSH HL
        LD C,8
ListByte:
        LD A,(HL)
        INC HL
        CALL PrintHex8
        DEC C
        DEC C
        DJNZ ListByte
ListPad:
        CALL PrintBlank
        DEC C
        JP P,ListPad
        POP HL
        CALL Decode
        JP PrintCR

; NullOutput: the byte output that shows nothing.
NullOutput:
        RET

; Decode: prints the instruction at HL, HL behind it. Clobbers AF, BC, DE.
Decode:
        LD (IY+W_T1),L
        LD (IY+W_T1+1),H
        LD (IY+W_T2),0
        LD (IY+W_T3),0
        LD A,(HL)
        INC HL
        CP 0DDh
        JR Z,DecodeIX
        CP 0FDh
        JR Z,DecodeIY
        CP 0CBh
        JP Z,DecodeCB
        CP 0EDh
        JP Z,DecodeED
        JR DecodeMain
DecodeIY:
        INC (IY+W_T2)
DecodeIX:
        INC (IY+W_T2)
        LD A,(HL)
        CP 0CBh
        JP Z,DecodeIndexCB
        CALL UsesHL
        JP NC,Undefined
        INC HL
        CALL UsesMemory
        JR NC,DecodeMain
        LD (IY+W_T3),1
        LD C,(HL)
        LD (IY+W_T2+1),C        ; the displacement comes before any operand
        INC HL
; DecodeMain: A = an unprefixed opcode (or one behind DD or FD), HL behind it.
DecodeMain:
        LD B,A
        AND 0C0h
        JP Z,DecodeX0
        CP 40h
        JP Z,DecodeLoad
        CP 80h
        JP Z,DecodeAlu
        ; x = 3
        LD A,B
        AND 7
        JR NZ,DecodeX3z1
        CALL Say
        DEFB "RET ", 0
        JP SayCondition
DecodeX3z1:
        DEC A
        JR NZ,DecodeX3z2
        BIT 3,B
        JR NZ,DecodeX3z1q
        CALL Say
        DEFB "POP ", 0
        JP SayPair2
DecodeX3z1q:
        CALL FieldP
        JR NZ,DecodeExx
        CALL Say
        DEFB "RET", 0
        RET
DecodeExx:
        DEC A
        JR NZ,DecodeJpHL
        CALL Say
        DEFB "EXX", 0
        RET
DecodeJpHL:
        DEC A
        JR NZ,DecodeLdSp
        CALL Say
        DEFB "JP (", 0
        CALL SayHL
        LD A,')'
        JP Output
DecodeLdSp:
        CALL Say
        DEFB "LD SP,", 0
        JP SayHL
DecodeX3z2:
        DEC A
        JR NZ,DecodeX3z3
        CALL Say
        DEFB "JP ", 0
        CALL SayCondition
        CALL SayComma
        JP SayWord
DecodeX3z3:
        DEC A
        JR NZ,DecodeX3z4
        CALL FieldY
        JR NZ,DecodeOut
        CALL Say
        DEFB "JP ", 0
        JP SayWord
DecodeOut:
        SUB 2
        JR NZ,DecodeIn
        CALL Say
        DEFB "OUT (", 0
        CALL SayByte
        CALL Say
        DEFB "),A", 0
        RET
DecodeIn:
        DEC A
        JR NZ,DecodeExSp
        CALL Say
        DEFB "IN A,(", 0
        CALL SayByte
        LD A,')'
        JP Output
DecodeExSp:
        DEC A
        JR NZ,DecodeExDe
        CALL Say
        DEFB "EX (SP),", 0
        JP SayHL
DecodeExDe:
        DEC A
        JR NZ,DecodeDi
        CALL Say
        DEFB "EX DE,HL", 0
        RET
DecodeDi:
        DEC A
        JR NZ,DecodeEi
        CALL Say
        DEFB "DI", 0
        RET
DecodeEi:
        CALL Say
        DEFB "EI", 0
        RET
DecodeX3z4:
        DEC A
        JR NZ,DecodeX3z5
        CALL Say
        DEFB "CALL ", 0
        CALL SayCondition
        CALL SayComma
        JP SayWord
DecodeX3z5:
        DEC A
        JR NZ,DecodeX3z6
        BIT 3,B
        JR NZ,DecodeCall
        CALL Say
        DEFB "PUSH ", 0
        JP SayPair2
DecodeCall:
        CALL Say
        DEFB "CALL ", 0
        JP SayWord
DecodeX3z6:
        DEC A
        JR NZ,DecodeRst
        CALL SayAlu
        JP SayByte
DecodeRst:
        CALL Say
        DEFB "RST ", 0
        LD A,B
        AND 38h
        CP 10h
        JR NC,DecodeRstHex
        ADD A,'0'
        JP Output
DecodeRstHex:
        CALL PrintHex8
        LD A,'H'
        JP Output

DecodeX0:
        LD A,B
        AND 7
        JR NZ,DecodeX0z1
        CALL FieldY
        JR NZ,DecodeExAf
        CALL Say
        DEFB "NOP", 0
        RET
DecodeExAf:
        DEC A
        JR NZ,DecodeDjnz
        CALL Say
        DEFB "EX AF,AF'", 0
        RET
DecodeDjnz:
        DEC A
        JR NZ,DecodeJr
        CALL Say
        DEFB "DJNZ ", 0
        JP SayRelative
DecodeJr:
        DEC A
        JR NZ,DecodeJrCc
        CALL Say
        DEFB "JR ", 0
        JP SayRelative
DecodeJrCc:
        CALL Say
        DEFB "JR ", 0
        LD A,B
        SUB 20h
        LD B,A                  ; the condition's field 4-7 becomes 0-3
        CALL SayCondition
        CALL SayComma
        JP SayRelative
DecodeX0z1:
        DEC A
        JR NZ,DecodeX0z2
        BIT 3,B
        JR NZ,DecodeAddHL
        CALL Say
        DEFB "LD ", 0
        CALL SayPair
        CALL SayComma
        JP SayWord
DecodeAddHL:
        CALL Say
        DEFB "ADD ", 0
        CALL SayHL
        CALL SayComma
        JP SayPair
DecodeX0z2:
        DEC A
        JR NZ,DecodeX0z3
        CALL Say
        DEFB "LD ", 0
        CALL FieldP
        LD C,A
        BIT 3,B
        JR NZ,DecodeLoadFrom
        CALL SayMemoryOperand
        CALL SayComma
        LD A,C
        CP 2
        JP Z,SayHL
        LD A,'A'
        JP Output
DecodeLoadFrom:
        LD A,C
        CP 2
        JR NZ,DecodeLoadA
        CALL SayHL
        JR DecodeLoadSource
DecodeLoadA:
        LD A,'A'
        CALL Output
DecodeLoadSource:
        CALL SayComma
; SayMemoryOperand: (BC), (DE), (nn) by C = 0, 1, 2 or 3.
SayMemoryOperand:
        LD A,'('
        CALL Output
        LD A,C
        CP 2
        JR NC,SayMemoryWord
        PUSH BC
        LD B,C
        SLA B
        SLA B
        SLA B
        SLA B
        CALL SayPair
        POP BC
        JR SayClose
SayMemoryWord:
        CALL SayWord
SayClose:
        LD A,')'
        JP Output
DecodeX0z3:
        DEC A
        JR NZ,DecodeX0z4
        BIT 3,B
        JR NZ,DecodeDecPair
        CALL Say
        DEFB "INC ", 0
        JP SayPair
DecodeDecPair:
        CALL Say
        DEFB "DEC ", 0
        JP SayPair
DecodeX0z4:
        DEC A
        JR NZ,DecodeX0z5
        CALL Say
        DEFB "INC ", 0
        JP SayRegisterY
DecodeX0z5:
        DEC A
        JR NZ,DecodeX0z6
        CALL Say
        DEFB "DEC ", 0
        JP SayRegisterY
DecodeX0z6:
        DEC A
        JR NZ,DecodeX0z7
        CALL Say
        DEFB "LD ", 0
        CALL SayRegisterY
        CALL SayComma
        JP SayByte
DecodeX0z7:
        CALL FieldY
        LD DE,AccumulatorOps
        JP SayNth

DecodeLoad:
        LD A,B
        CP 76h
        JR NZ,DecodeLoadRegs
        CALL Say
        DEFB "HALT", 0
        RET
DecodeLoadRegs:
        CALL Say
        DEFB "LD ", 0
        CALL SayRegisterY
        CALL SayComma
        JP SayRegisterZ

DecodeAlu:
        CALL SayAlu
        JP SayRegisterZ

; The prefix CB: rotations and shifts, BIT, RES, SET.
DecodeCB:
        LD A,(HL)
        INC HL
        LD B,A
        CALL SayBitOperation
        JP SayRegisterZ
; DD CB d op, FD CB d op.
DecodeIndexCB:
        INC HL
        LD A,(HL)
        LD (IY+W_T2+1),A
        INC HL
        LD A,(HL)
        INC HL
        LD B,A
        LD (IY+W_T3),1
        ; Outside BIT, a register field other than 6 names the register
        ; the result is copied to as well: LD B,RLC (IX+d).
        AND 0C0h
        CP 40h
        JR Z,DecodeIndexBit
        LD A,B
        AND 7
        CP 6
        JR Z,DecodeIndexBit
        CALL Say
        DEFB "LD ", 0
        CALL SayRegisterZ
        CALL SayComma
DecodeIndexBit:
        CALL SayBitOperation
        LD A,6
        JP SayRegister          ; (IX+d)
SayBitOperation:
        LD A,B
        AND 0C0h
        JR NZ,SayBitNumber
        CALL FieldY
        LD DE,Rotations
        CALL SayNth
        LD A,' '
        JP Output
SayBitNumber:
        RLCA
        RLCA
        DEC A
        LD DE,BitOperations
        CALL SayNth
        CALL FieldY
        ADD A,'0'
        CALL Output
        JP SayComma

; The prefix ED.
DecodeED:
        LD A,(HL)
        LD B,A
        AND 0C0h
        CP 40h
        JR Z,DecodeED1
        CP 80h
        JR NZ,Undefined
        LD A,B
        AND 0E4h
        CP 0A0h
        JR NZ,Undefined         ; block instructions: y 4-7, z 0-3
        INC HL
        LD A,B
        AND 3
        LD C,A
        LD A,B
        AND 18h
        RRCA
        OR C                    ; 4 (y - 4) + z
        LD DE,BlockOps
        JP SayNth
UndefinedED:
        DEC HL
Undefined:
        CALL Say
        DEFB "UNDEFINED", 0
        RET
DecodeED1:
        INC HL
        LD A,B
        AND 7
        JR NZ,DecodeED1z1
        CALL Say
        DEFB "IN ", 0
        CALL FieldY
        CP 6
        JR Z,DecodeInC
        CALL SayRegister
        CALL SayComma
DecodeInC:
        CALL Say
        DEFB "(C)", 0
        RET
DecodeED1z1:
        DEC A
        JR NZ,DecodeED1z2
        CALL Say
        DEFB "OUT (C),", 0
        CALL FieldY
        CP 6
        JP NZ,SayRegister
        LD A,'0'
        JP Output
DecodeED1z2:
        DEC A
        JR NZ,DecodeED1z3
        BIT 3,B
        JR NZ,DecodeAdc
        CALL Say
        DEFB "SBC HL,", 0
        JP SayPair
DecodeAdc:
        CALL Say
        DEFB "ADC HL,", 0
        JP SayPair
DecodeED1z3:
        DEC A
        JR NZ,DecodeED1z4
        CALL Say
        DEFB "LD ", 0
        LD C,3
        BIT 3,B
        JR NZ,DecodeEDLoadPair
        CALL SayMemoryOperand
        CALL SayComma
        JP SayPair
DecodeEDLoadPair:
        CALL SayPair
        CALL SayComma
        JP SayMemoryOperand
DecodeED1z4:
        DEC A
        JR NZ,DecodeED1z5
        CALL Say
        DEFB "NEG", 0
        RET
DecodeED1z5:
        DEC A
        JR NZ,DecodeED1z6
        CALL Say
        DEFB "RET", 0
        CALL FieldY
        DEC A
        LD A,'N'
        JP NZ,Output
        LD A,'I'
        JP Output
DecodeED1z6:
        DEC A
        JR NZ,DecodeED1z7
        CALL FieldY
        AND 3
        CP 1
        JP Z,UndefinedED        ; ED 4E and 6E
        JR C,DecodeIm
        DEC A
DecodeIm:
        PUSH AF
        CALL Say
        DEFB "IM ", 0
        POP AF
        ADD A,'0'
        JP Output
DecodeED1z7:
        CALL FieldY
        CP 6
        JP NC,UndefinedED
        LD DE,RegisterMoves
        JP SayNth

; UsesHL: C set when the opcode A (behind DD or FD) has HL, H, L or (HL)
; in it, so that IX or IY take their place. Clobbers F.
UsesHL:
        PUSH BC
        LD B,A
        CP 0E1h
        JR Z,UsesYes
        CP 0E3h
        JR Z,UsesYes
        CP 0E5h
        JR Z,UsesYes
        CP 0E9h
        JR Z,UsesYes
        CP 0F9h
        JR Z,UsesYes
        CP 76h
        JR Z,UsesNo
        AND 0C0h
        JR Z,UsesX0
        CP 0C0h
        JR Z,UsesNo
        LD A,B
        CALL RegisterZHL        ; x 1 and 2: a register field with H, L or (HL)
        JR C,UsesYes
        LD A,B
        AND 0C0h
        CP 80h
        JR Z,UsesNo             ; the ALU's other operand is A
UsesY:
        LD A,B
        RRCA
        RRCA
        RRCA
        CALL RegisterZHL
        JR UsesDone
UsesX0:
        LD A,B
        AND 7
        CP 4
        JR NC,UsesX0r           ; INC, DEC, LD r,n
        DEC A
        JR Z,UsesPair           ; LD rr,nn / ADD HL,rr
        LD A,B
        AND 0F7h
        CP 22h
        JR Z,UsesYes            ; LD (nn),HL / LD HL,(nn)
        AND 7
        CP 3
        JR NZ,UsesNo
UsesPair:
        LD A,B
        AND 3Fh
        CP 9                    ; ADD HL,rr always has HL
        JR Z,UsesYes
        CP 19h
        JR Z,UsesYes
        CP 39h
        JR Z,UsesYes
        LD A,B
        AND 30h
        CP 20h
        JR Z,UsesYes
        JR UsesNo
UsesX0r:
        CP 7
        JR Z,UsesNo
        JR UsesY
UsesYes:
        SCF
        JR UsesDone
UsesNo:
        OR A
UsesDone:
        LD A,B
        POP BC
        RET

; RegisterZHL: C set when the low three bits of A are 4, 5 or 6 (H, L,
; (HL)). Clobbers AF.
RegisterZHL:
        AND 7
        CP 4
        CCF
        RET NC
        CP 7
        RET

; UsesMemory: C set when the opcode A (behind DD or FD) has (HL) in it.
; Clobbers F.
UsesMemory:
        PUSH BC
        LD B,A
        AND 0C0h
        JR Z,UsesMemoryX0
        CP 0C0h
        JR Z,UsesNo
        LD A,B
        AND 7
        CP 6
        JR Z,UsesYes
        LD A,B
        AND 0C0h
        CP 40h
        JR NZ,UsesNo
UsesMemoryY:
        LD A,B
        AND 38h
        CP 30h
        JR Z,UsesYes
        JR UsesNo
UsesMemoryX0:
        LD A,B
        AND 7
        CP 4
        JR C,UsesNo
        CP 7
        JR Z,UsesNo
        JR UsesMemoryY

; The fields of the opcode in B: FieldY = bits 3-5, FieldP = bits 4-5, in
; A with Z set when 0.
FieldY:
        LD A,B
        RRCA
        RRCA
        RRCA
        AND 7
        RET
FieldP:
        CALL FieldY
        SRL A
        OR A
        RET

; Say: prints the zero-terminated text behind the call and returns behind
; it. Clobbers AF.
Say:
        EX (SP),HL
SayNext:
        LD A,(HL)
        INC HL
        OR A
        JR Z,SayDone
        CALL Output
        JR SayNext
SayDone:
        EX (SP),HL
        RET

; SayNth: prints text A of the table at DE (texts each ended by a 0).
; Clobbers AF, DE.
SayNth:
        PUSH HL
        EX DE,HL
        OR A
        JR Z,SayNthText
        LD D,A
SayNthSkip:
        LD A,(HL)
        INC HL
        OR A
        JR NZ,SayNthSkip
        DEC D
        JR NZ,SayNthSkip
SayNthText:
        CALL PrintString
        POP HL
        RET

SayComma:
        LD A,','
        JP Output

; SayAlu: the ALU operation of the opcode in B and its "A," where it has one.
SayAlu:
        CALL FieldY
        LD DE,AluOps
        JP SayNth

; SayCondition: the condition in bits 3-5 of B.
SayCondition:
        CALL FieldY
        LD DE,Conditions
        JP SayNth

; SayPair: BC DE HL SP by bits 4-5 of B (HL: the index register);
; SayPair2: BC DE HL AF.
SayPair:
        CALL FieldP
        CP 3
        JR NZ,SayPairOf
        CALL Say
        DEFB "SP", 0
        RET
SayPair2:
        CALL FieldP
        CP 3
        JR NZ,SayPairOf
        CALL Say
        DEFB "AF", 0
        RET
SayPairOf:
        CP 2
        JR Z,SayHL
        LD DE,Pairs
        JP SayNth
; SayHL: HL, IX or IY.
SayHL:
        LD A,(IY+W_T2)
        LD DE,IndexPairs
        JP SayNth

; SayRegisterY, SayRegisterZ: the register in bits 3-5, 0-2 of B.
SayRegisterY:
        CALL FieldY
        JR SayRegister
SayRegisterZ:
        LD A,B
        AND 7
; SayRegister: register A (B C D E H L (HL) A); with DD or FD, H and L are
; IXH/IXL (IYH/IYL) unless (IX+d) is in the instruction, and (HL) (IX+d).
SayRegister:
        CP 6
        JR Z,SayMemory
        CP 4
        JR C,SayRegisterPlain
        CP 6
        JR NC,SayRegisterPlain
        BIT 0,(IY+W_T3)
        JR NZ,SayRegisterPlain
        PUSH AF
        LD A,(IY+W_T2)
        OR A
        JR Z,SayRegisterHalf
        CALL SayHL
        POP AF
        SUB 4
        LD DE,Halves
        JP SayNth
SayRegisterHalf:
        POP AF
SayRegisterPlain:
        LD DE,Registers
        JP SayNth
SayMemory:
        LD A,(IY+W_T2)
        OR A
        JR NZ,SayIndexed
        CALL Say
        DEFB "(HL)", 0
        RET
SayIndexed:
        LD A,'('
        CALL Output
        CALL SayHL
        LD A,'+'
        CALL Output
        LD A,(IY+W_T2+1)
        CALL PrintHex8
        CALL Say
        DEFB "H)", 0
        RET

; SayByte, SayWord: the operand at HL (moving HL past it) in hex and H.
SayByte:
        LD A,(HL)
        INC HL
        CALL PrintHex8
        JR SayH
SayWord:
        LD E,(HL)
        INC HL
        LD D,(HL)
        INC HL
SayAddress:
        EX DE,HL
        CALL PrintHex16
        EX DE,HL
SayH:
        LD A,'H'
        JP Output
; SayRelative: the target of the displacement at HL.
SayRelative:
        LD A,(HL)
        INC HL
        LD E,A
        RLA
        SBC A,A
        LD D,A
        EX DE,HL
        ADD HL,DE
        EX DE,HL
        JR SayAddress

Registers:
        DEFB "B", 0, "C", 0, "D", 0, "E", 0, "H", 0, "L", 0, "(HL)", 0, "A", 0
Halves:
        DEFB "H", 0, "L", 0
Pairs:
        DEFB "BC", 0, "DE", 0
IndexPairs:
        DEFB "HL", 0, "IX", 0, "IY", 0
Conditions:
        DEFB "NZ", 0, "Z", 0, "NC", 0, "C", 0, "PO", 0, "PE", 0, "P", 0, "M", 0
AluOps:
        DEFB "ADD A,", 0, "ADC A,", 0, "SUB ", 0, "SBC A,", 0, "AND ", 0, "XOR ", 0, "OR ", 0, "CP ", 0
AccumulatorOps:
        DEFB "RLCA", 0, "RRCA", 0, "RLA", 0, "RRA", 0, "DAA", 0, "CPL", 0, "SCF", 0, "CCF", 0
Rotations:
        DEFB "RLC", 0, "RRC", 0, "RL", 0, "RR", 0, "SLA", 0, "SRA", 0, "SLIA", 0, "SRL", 0
BitOperations:
        DEFB "BIT ", 0, "RES ", 0, "SET ", 0
BlockOps:
        DEFB "LDI", 0, "CPI", 0, "INI", 0, "OUTI", 0, "LDD", 0, "CPD", 0, "IND", 0, "OUTD", 0
        DEFB "LDIR", 0, "CPIR", 0, "INIR", 0, "OTIR", 0, "LDDR", 0, "CPDR", 0, "INDR", 0, "OTDR", 0
RegisterMoves:
        DEFB "LD I,A", 0, "LD R,A", 0, "LD A,I", 0, "LD A,R", 0, "RRD", 0, "RLD", 0
