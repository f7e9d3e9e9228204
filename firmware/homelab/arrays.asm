; BASIC's arrays made by DIM: A(n), A(n,m), A$(n), A$(n,m), indices from 0.
; Each is a block behind the program: its name (the letter, + 80h for
; strings), its size (2 bytes, the whole block), the two dimensions' counts
; (2 + 2), the elements' count (2), then the elements: 2 bytes a number,
; a string's descriptor (as A$'s) for each string. An array used before its
; DIM gets 0-10. Editing the program, RUN, CLEAR and NEW drop them; #()
; lies beyond them, from the string heap down.

ARRAY_HEADER    EQU 9

; StDim: DIM name(n[,m]) [, ...].
StDim:
        CALL SkipSpaces
        CALL IsLetter
        JP NC,SyntaxError
        LD C,A
        INC HL
        LD A,(HL)
        CP '$'
        JR NZ,StDimSize
        SET 7,C
        INC HL
StDimSize:
        PUSH BC
        CALL ArrayIndices       ; BC = n, DE = m (0 for one)
        INC BC
        INC DE
        EX (SP),HL              ; L = the name, the text saved
        LD A,L
        PUSH AF
        PUSH DE
        PUSH BC
        LD C,A
        CALL FindArray
        JP NC,DimTwice
        POP DE
        POP BC
        POP AF
        CALL DimArray
        POP HL
        CALL SkipSpaces
        CP ','
        JP NZ,NextStatement
        INC HL
        JR StDim
DimTwice:
        LD HL,DimText
        JP BasicError

; ArrayIndices: the "(i[,j])" at HL: BC = i, DE = j (0 without), HL
; behind. "Bad index" for a negative one. Clobbers AF.
ArrayIndices:
        CALL OpenParen
        CALL Expression
        BIT 7,D
        JP NZ,BadIndex
        PUSH DE
        LD DE,0
        CALL SkipSpaces
        CP ','
        JR NZ,ArrayIndicesEnd
        INC HL
        CALL Expression
        BIT 7,D
        JP NZ,BadIndex
ArrayIndicesEnd:
        CALL CloseParen
        POP BC
        RET

; ArrayElement: DE = the element at the indices at HL of the array named C
; (as DIM names it); HL behind them. Clobbers AF, BC.
ArrayElement:
        PUSH BC
        CALL ArrayIndices
        EX (SP),HL              ; HL = the name, the text saved
        PUSH DE
        PUSH BC
        LD C,L
        CALL FindArray
        JR NC,ArrayFound
        LD A,C
        PUSH AF
        LD BC,1                 ; no DIM: 0-10
        LD DE,11
        CALL DimArray
        POP AF
        LD C,A
        CALL FindArray
ArrayFound:
        ; HL = the block; on the stack i, j
        PUSH HL
        POP IX
        POP BC                  ; i
        LD L,(IX+3)
        LD H,(IX+4)
        SCF
        SBC HL,BC               ; i < the first count
        JP C,BadIndex
        POP DE                  ; j
        LD L,(IX+5)
        LD H,(IX+6)
        SCF
        SBC HL,DE
        JP C,BadIndex
        PUSH DE
        LD L,C
        LD H,B
        LD E,(IX+5)
        LD D,(IX+6)
        CALL Multiply           ; i * the second count
        POP DE
        ADD HL,DE               ; + j
        LD D,H
        LD E,L
        ADD HL,HL
        BIT 7,(IX+0)
        JR Z,ArrayOffset
        ADD HL,DE               ; 3 bytes a string
ArrayOffset:
        LD DE,ARRAY_HEADER
        ADD HL,DE
        PUSH IX
        POP DE
        ADD HL,DE
        EX DE,HL
        POP HL
        RET

; FindArray: HL = the block of the array named C; C set when there is none.
; Clobbers AF, DE.
FindArray:
        LD HL,(PROGEND)
        INC HL
        INC HL
FindArrayNext:
        PUSH HL
        CALL HeaderIX
        LD E,(IX+H_DIMEND)
        LD D,(IX+H_DIMEND+1)
        OR A
        SBC HL,DE
        POP HL
        CCF
        RET C                   ; at the end
        LD A,(HL)
        CP C
        RET Z
        INC HL
        LD E,(HL)
        INC HL
        LD D,(HL)
        DEC HL
        DEC HL
        ADD HL,DE
        JR FindArrayNext

; DimArray: a block for the array named A with DE x BC elements, zeroed,
; at the end of the arrays. "Out of memory" when it would reach #() or is
; too big. Clobbers AF, BC, DE, HL, IX.
DimArray:
        PUSH AF                 ; the name
        PUSH BC
        PUSH DE
        LD H,B
        LD L,C
        CALL Multiply           ; the elements
        LD A,D
        OR E
        JP NZ,OutOfMemory
        BIT 7,H
        JP NZ,OutOfMemory
        PUSH HL                 ; their count
        LD D,H
        LD E,L
        ADD HL,HL
        LD IX,7
        ADD IX,SP
        BIT 7,(IX+0)            ; the name: a string array?
        JR Z,DimBytes
        ADD HL,DE
DimBytes:
        LD DE,ARRAY_HEADER
        ADD HL,DE               ; the block's size
        PUSH HL
        CALL HeaderIX
        LD E,(IX+H_DIMEND)
        LD D,(IX+H_DIMEND+1)
        ADD HL,DE               ; its end
        JP C,OutOfMemory
        PUSH DE
        EX DE,HL
        LD L,(IY+W_ALOW)
        LD H,(IY+W_ALOW+1)
        OR A
        SBC HL,DE
        JP C,OutOfMemory
        LD (IX+H_DIMEND),E
        LD (IX+H_DIMEND+1),D
        POP IX                  ; the block
        POP DE
        LD (IX+1),E             ; its size
        LD (IX+2),D
        POP DE
        LD (IX+7),E             ; the elements' count
        LD (IX+8),D
        POP DE
        LD (IX+3),E             ; the first count
        LD (IX+4),D
        POP DE
        LD (IX+5),E             ; the second
        LD (IX+6),D
        POP AF
        LD (IX+0),A
        PUSH IX
        POP HL
        LD DE,ARRAY_HEADER
        ADD HL,DE
        PUSH HL                 ; the first element
        CALL ArraysEnd
        EX DE,HL                ; DE = the end
        POP HL
DimZero:
        OR A
        SBC HL,DE
        ADD HL,DE
        RET Z
        LD (HL),0
        INC HL
        JR DimZero

; DropArrays: no arrays (behind a changed program). Keeps every register
; but F.
DropArrays:
        PUSH HL
        PUSH IX
        CALL HeaderIX
        LD HL,(PROGEND)
        INC HL
        INC HL
        LD (IX+H_DIMEND),L
        LD (IX+H_DIMEND+1),H
        POP IX
        POP HL
        RET

; ArraysEnd: HL = the first byte behind the arrays. Keeps every register.
ArraysEnd:
        PUSH IX
        CALL HeaderIX
        LD L,(IX+H_DIMEND)
        LD H,(IX+H_DIMEND+1)
        POP IX
        RET
