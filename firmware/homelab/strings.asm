; BASIC's strings. The variables A$-Z$ have descriptors (length, address)
; at the start of the string heap, a fixed area below the stack's buffers,
; so that editing the program never moves them; their texts follow, each
; assignment taking new room at the heap's top, and a full heap is
; compacted (Collect) before "Out of string space". A string expression is
; worked out on the accumulator, a stack of bytes in the buffers: each term
; appends its text at the top, a function cuts its argument's text down in
; place, and the caller puts the top back when it has used the result. No
; string longer than 255 characters exists.

; IsStringStart: C when the text at HL (blanks skipped) starts a string:
; a quote, a string function or a string variable. Keeps A = the character.
IsStringStart:
        CALL SkipSpaces
        CP '"'
        SCF
        RET Z
        CP TK_LEFT
        JR C,IsStringVariable
        CP TK_STRFN_END
        RET                     ; C for a string function
IsStringVariable:
        CALL IsLetter
        RET NC
        INC HL
        LD A,(HL)
        DEC HL
        CP '$'
        LD A,(HL)
        SCF
        RET Z
        OR A
        RET

; StringVariable: DE = the descriptor of the string variable (letter, $)
; at HL; HL behind it. Clobbers AF.
StringVariable:
        CALL SkipSpaces
        SUB 'A'
        LD E,A
        ADD A,A
        ADD A,E
        LD E,A
        LD D,0
        INC HL
        INC HL
        LD A,(HL)
        CP '('
        JR Z,StringArrayElement
        PUSH HL
        CALL ArrayBase
        ADD HL,DE
        EX DE,HL
        POP HL
        RET

StringArrayElement:
        PUSH BC
        DEC HL
        DEC HL
        LD A,(HL)
        INC HL
        INC HL
        OR 80h
        LD C,A
        CALL ArrayElement
        POP BC
        RET

; StringExpression: works out the string expression at HL on the
; accumulator. Out: DE = its text, BC = its length, HL behind it; the top
; is behind the text (AccDrop with DE gives the room back).
; Clobbers AF.
StringExpression:
        LD E,(IY+W_STOP)
        LD D,(IY+W_STOP+1)
        PUSH DE
StringExpressionNext:
        CALL StringTerm
        CALL SkipSpaces
        CP '+'
        JR NZ,StringExpressionEnd
        INC HL
        JR StringExpressionNext
StringExpressionEnd:
        POP DE
        PUSH HL
        LD L,(IY+W_STOP)
        LD H,(IY+W_STOP+1)
        OR A
        SBC HL,DE
        LD B,H
        LD C,L
        POP HL
        LD A,B
        OR A
        RET Z
        JP StringTooLong

; StringTerm: appends the value of a string literal, variable or function
; at HL to the accumulator. Clobbers AF, BC, DE.
StringTerm:
        CALL SkipSpaces
        CP '"'
        JR Z,StringLiteral
        CP TK_LEFT
        JR C,StringTermVariable
        CP TK_STRFN_END
        JP NC,SyntaxError
        INC HL
        SUB TK_LEFT
        LD DE,StringFunctions
        JP JumpVia
StringTermVariable:
        CALL IsStringVariable
        JP NC,SyntaxError
        CALL StringVariable
        EX DE,HL
        LD C,(HL)
        INC HL
        LD A,(HL)
        INC HL
        LD H,(HL)
        LD L,A
        EX DE,HL                ; DE = its text
        LD B,0
        JR AccAppend
StringLiteral:
        CALL QuotedText
        JR AccAppend

; QuotedText: the text between the quote at HL and the next one (or the
; line's end, which closes it too): DE = the text, BC = its length, HL
; behind the closing quote. Clobbers AF.
QuotedText:
        INC HL
        LD D,H
        LD E,L
        LD BC,0
QuotedTextNext:
        LD A,(HL)
        OR A
        RET Z
        INC HL
        CP '"'
        RET Z
        INC C
        JR QuotedTextNext

; AccAppend: appends BC bytes from DE to the accumulator. Keeps HL.
; Clobbers AF, BC, DE.
AccAppend:
        LD A,B
        OR C
        RET Z
        PUSH HL
        PUSH DE
        LD L,(IY+W_STOP)
        LD H,(IY+W_STOP+1)
        PUSH HL
        ADD HL,BC
        CALL AccCheck
        POP DE
        POP HL
        LDIR
        POP HL
        RET

; AccCheck: makes HL the accumulator's top, or fails with "String too
; long" when HL lies past its end. Clobbers AF, DE.
AccCheck:
        EX DE,HL
        LD HL,(WORKSP)
        PUSH BC
        LD BC,BUF_SIZE-STACK_SIZE
        ADD HL,BC
        POP BC
        OR A
        SBC HL,DE
        JP C,StringTooLong
        EX DE,HL
        LD (IY+W_STOP),L
        LD (IY+W_STOP+1),H
        RET

; AccByte: appends A to the accumulator. Keeps every register but F, so it
; also serves as the byte output while STR$ prints.
AccByte:
        PUSH HL
        PUSH DE
        LD L,(IY+W_STOP)
        LD H,(IY+W_STOP+1)
        LD (HL),A
        INC HL
        CALL AccCheck
        POP DE
        POP HL
        RET

; AccDrop: puts the accumulator's top back to DE. Keeps every register.
AccDrop:
        LD (IY+W_STOP),E
        LD (IY+W_STOP+1),D
        RET

; AccReset: empties the accumulator. Clobbers F, DE, HL.
AccReset:
        LD HL,(WORKSP)
        LD DE,BUF_STRINGS-STACK_SIZE
        ADD HL,DE
        LD (IY+W_STOP),L
        LD (IY+W_STOP+1),H
        RET

; StringOpen: "(" and a string expression (see StringExpression).
StringOpen:
        CALL OpenParen
        JP StringExpression

; ByteArgument: E = DE when it is 0-255 (larger ones become 255);
; "Bad argument" for a negative one. Clobbers AF.
ByteArgument:
        BIT 7,D
        JP NZ,BasicBadArgument
        LD A,D
        OR A
        RET Z
        LD E,0FFh
        RET

; LEFT$(s,n), MID$(s,a[,b]), RIGHT$(s,n): cut the text of s down in place.
StrLeft:
        CALL StringCount
        LD C,A
        JR StrSetTop
StrMid:
        CALL StringOpen
        PUSH DE
        PUSH BC
        CALL Comma
        CALL Expression
        CALL ByteArgument
        LD A,E
        OR A
        JP Z,BasicBadArgument   ; positions count from 1
        PUSH DE
        LD DE,255
        CALL SkipSpaces
        CP ','
        JR NZ,StrMidCount
        INC HL
        CALL Expression
        CALL ByteArgument
StrMidCount:
        CALL CloseParen
        LD B,E                  ; B = how many
        POP DE
        LD C,E                  ; C = from where
        POP DE                  ; E = the length
        LD A,E
        SUB C
        JR C,StrMidEmpty
        INC A                   ; what is left from there on
        CP B
        JR C,StrMidTake
        LD A,B
StrMidTake:
        EX (SP),HL              ; HL = the text, the statement's text saved
        LD D,H
        LD E,L
        LD B,0
        DEC C
        ADD HL,BC
        LD C,A
        JR StrMove
StrMidEmpty:
        EX (SP),HL
        EX DE,HL
        LD BC,0
        JR StrMove
StrRight:
        CALL StringCount
        PUSH HL                 ; the statement's text
        LD H,D
        LD L,E
        ADD HL,BC               ; behind the text
        LD C,A
        OR A
        SBC HL,BC
; StrMove: moves BC bytes from HL down to DE, makes the top follow them
; and returns with the text pointer it pops.
StrMove:
        LD A,B
        OR C
        JR Z,StrMoved
        PUSH DE
        PUSH BC
        LDIR
        POP BC
        POP DE
StrMoved:
        POP HL
; StrSetTop: the top becomes DE + BC. Keeps HL.
StrSetTop:
        EX DE,HL
        ADD HL,BC
        LD (IY+W_STOP),L
        LD (IY+W_STOP+1),H
        EX DE,HL
        RET

; StringCount: "(s, n)" at HL: DE = s's text, BC = its length, A = n cut
; to the length; HL behind. Clobbers F.
StringCount:
        CALL StringOpen
        PUSH DE
        PUSH BC
        CALL Comma
        CALL Expression
        CALL ByteArgument
        CALL CloseParen
        POP BC
        LD A,E
        CP C
        JR C,StringCountDone
        LD A,C
StringCountDone:
        POP DE
        RET

; CHR$(n), STR$(n) (as PRINT shows n, with no blank behind), INKEY$ (the
; key held down, or nothing).
StrChr:
        CALL Parenthesised
        CALL ByteArgument
        LD A,E
        JP AccByte
StrStr:
        CALL Parenthesised
        PUSH HL
        LD HL,(OUTVEC)
        PUSH HL
        LD HL,AccByte
        LD (OUTVEC),HL
        BIT 7,D
        CALL Z,PrintBlank
        CALL PrintNumber
        POP HL
        LD (OUTVEC),HL
        POP HL
        RET
StrInkey:
        CALL KeyHeld
        OR A
        RET Z
        JP AccByte

; LEN(s), ASC(s) (the code of its first character), VAL(s) (the number it
; starts with, 0 for none): numbers from strings.
FnLen:
        CALL StringOpen
        CALL CloseParen
        CALL AccDrop
        LD D,B
        LD E,C
        RET
FnAsc:
        CALL StringOpen
        CALL CloseParen
        CALL AccDrop
        LD A,C
        OR A
        JP Z,BasicBadArgument
        LD A,(DE)
        LD E,A
        LD D,0
        RET
FnVal:
        CALL StringOpen
        CALL CloseParen
        XOR A
        CALL AccByte            ; the 0 that ends it
        CALL AccDrop
        PUSH HL
        EX DE,HL
        CALL SkipSpaces
        PUSH HL
        CALL ParseSigned
        POP BC
        JR NC,FnValDone
        LD A,(BC)               ; nothing or out of range: which?
        CP '-'
        JR NZ,FnValDigit
        INC BC
        LD A,(BC)
FnValDigit:
        CALL IsDigit
        JP C,Overflow
        LD DE,0
FnValDone:
        POP HL
        RET

; StringComparison: two strings compared (= <> < > <= >=, by their codes,
; a shorter one before the longer it starts): DE = -1 when true, 0 when not.
StringComparison:
        CALL StringExpression
        PUSH BC
        CALL SkipSpaces
        CALL CompareOperator
        LD A,B
        POP BC
        OR A
        JP Z,SyntaxError
; StringCompareWith: the same with the first string worked out (DE, BC)
; and its operator's bits in A, HL behind the operator.
StringCompareWith:
        LD B,A
        PUSH DE
        LD A,C
        LD C,B
        LD B,A
        PUSH BC                 ; the first's length, the operator
        CALL StringExpression
        PUSH HL
        POP IX                  ; the text
        POP HL
        LD A,C
        LD B,H                  ; B = the first's length, C = the second's
        LD C,A
        LD A,L
        POP HL                  ; the first's text
        PUSH AF
        PUSH HL
        CALL CompareStrings
        POP DE
        CALL AccDrop
        POP AF
        AND C
        LD DE,0
        JR Z,StringComparisonEnd
        DEC DE
StringComparisonEnd:
        PUSH IX
        POP HL
        RET

; CompareStrings: C = 1, 2 or 4 when the B bytes at HL come before, equal
; or after the C bytes at DE. Clobbers AF, B, DE, HL.
CompareStrings:
        LD A,B
        OR A
        JR Z,CompareFirstEnds
        LD A,C
        OR A
        JR Z,CompareAfter
        LD A,(DE)
        CP (HL)
        JR C,CompareAfter
        JR NZ,CompareBefore
        INC HL
        INC DE
        DEC B
        DEC C
        JR CompareStrings
CompareFirstEnds:
        LD A,C
        OR A
        LD C,2
        RET Z
CompareBefore:
        LD C,1
        RET
CompareAfter:
        LD C,4
        RET

; StringStore: makes the BC bytes at DE the value of the string variable
; whose descriptor is at HL. "Out of string space" when even a compacted
; heap has no room. Clobbers AF, BC, DE, HL, IX.
StringStore:
        LD (HL),0               ; the old text is free now
        LD A,C
        OR A
        RET Z
        PUSH HL
        PUSH DE
        CALL HeapRoom
        JR NC,StringStoreFits
        PUSH BC
        CALL Collect
        POP BC
        CALL HeapRoom
        JP C,OutOfStringSpace
StringStoreFits:
        EX DE,HL                ; DE = its place
        POP HL                  ; HL = the bytes
        EX (SP),HL              ; HL = the descriptor
        LD (HL),C
        INC HL
        LD (HL),E
        INC HL
        LD (HL),D
        POP HL
        PUSH DE
        LDIR
        LD (IY+W_HEAPTOP),E
        LD (IY+W_HEAPTOP+1),D
        POP DE
        RET

; HeapRoom: HL = the heap's top; C set when BC more bytes do not fit below
; the buffers. Clobbers AF.
HeapRoom:
        PUSH DE
        CALL BufferBase
        EX DE,HL
        LD L,(IY+W_HEAPTOP)
        LD H,(IY+W_HEAPTOP+1)
        PUSH HL
        ADD HL,BC
        EX DE,HL
        OR A
        SBC HL,DE
        POP HL
        POP DE
        RET

; Collect: compacts the heap: the texts in use (of A$-Z$ and of the string
; arrays) move down in the order of their addresses, so each moves at most
; onto free bytes. Clobbers AF, BC, DE, HL, IX.
Collect:
        CALL ArrayBase
        LD DE,HEAP_HEADER
        ADD HL,DE
        EX DE,HL                ; DE = where the next text goes
CollectRound:
        LD (IY+W_T1),0FFh       ; the lowest text not yet moved: none
        LD (IY+W_T1+1),0FFh
        CALL HeaderIX
        LD BC,26
        CALL CollectScan
        LD HL,(PROGEND)
        INC HL
        INC HL
CollectArrays:
        PUSH HL
        CALL ArraysEnd
        EX (SP),HL
        POP BC
        OR A
        SBC HL,BC
        ADD HL,BC
        JR NC,CollectMove       ; behind the last array
        PUSH HL
        BIT 7,(HL)
        JR Z,CollectArrayNext   ; numbers
        PUSH HL
        POP IX
        LD C,(IX+7)
        LD B,(IX+8)
        LD A,B
        OR C
        JR Z,CollectArrayNext
        PUSH BC
        LD BC,ARRAY_HEADER
        ADD IX,BC
        POP BC
        CALL CollectScan
CollectArrayNext:
        POP HL
        INC HL
        LD C,(HL)
        INC HL
        LD B,(HL)
        DEC HL
        DEC HL
        ADD HL,BC
        JR CollectArrays
CollectMove:
        LD A,(IY+W_T1)
        AND (IY+W_T1+1)
        INC A
        JR Z,CollectDone
        LD L,(IY+W_T2)
        LD H,(IY+W_T2+1)
        PUSH HL
        POP IX
        LD C,(IX+0)
        LD B,0
        LD L,(IY+W_T1)
        LD H,(IY+W_T1+1)
        LD (IX+1),E
        LD (IX+2),D
        LDIR
        JR CollectRound
CollectDone:
        LD (IY+W_HEAPTOP),E
        LD (IY+W_HEAPTOP+1),D
        RET

; CollectScan: among the BC descriptors from IX, the one with the lowest
; text at DE or above, if lower than W_T1: its text to W_T1, itself to
; W_T2. Clobbers AF, BC, HL, IX.
CollectScan:
        LD A,(IX+0)
        OR A
        JR Z,CollectNext
        LD L,(IX+1)
        LD H,(IX+2)
        OR A
        SBC HL,DE
        JR C,CollectNext        ; moved already
        ADD HL,DE
        LD A,L
        SUB (IY+W_T1)
        LD A,H
        SBC A,(IY+W_T1+1)
        JR NC,CollectNext
        LD (IY+W_T1),L
        LD (IY+W_T1+1),H
        PUSH IX
        POP HL
        LD (IY+W_T2),L
        LD (IY+W_T2+1),H
CollectNext:
        INC IX
        INC IX
        INC IX
        DEC BC
        LD A,B
        OR C
        JR NZ,CollectScan
        RET

StringFunctions:
        DEFW StrLeft, StrMid, StrRight, StrChr, StrStr, StrInkey
        IF ($ - StringFunctions) / 2 != TK_STRFN_END - TK_LEFT
        .ERROR the string functions and their tokens do not match
        ENDIF
