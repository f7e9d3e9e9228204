; BASIC's strings. A string expression is worked out on the accumulator, a
; stack of bytes in the buffers at the stack's foot: each operand appends
; its text at the top, joining two strings adds the second's length to the
; first (its text follows the first's), a function cuts its argument's text
; down in place, and the statement that uses the value puts the top back.
; So the accumulator holds what an expression is working on, and only
; assignments take room in the heap.
;
; The heap holds the texts of the variables and array elements: from
; P_FRETOP up to the buffers, each assignment taking new room below it;
; a descriptor (length, address) points at each text. When the heap meets
; the arrays, the texts in use are packed upwards (Collect) and the rest is
; free again. No string is longer than 255 characters.

; ---------------------------------------------------------------- the accumulator

; AccReset: empties the accumulator. Clobbers F, DE, HL.
AccReset:
        CALL BufferBase
        LD DE,BUF_STRINGS
        ADD HL,DE
        JR AccSetTop

; AccAppend: appends the BC bytes at DE. Out: DE = where they went. Keeps
; BC, HL. "String too long" when the accumulator is full. Clobbers AF.
AccAppend:
        PUSH HL
        LD L,(IY+W_STOP)
        LD H,(IY+W_STOP+1)
        PUSH HL                 ; where they go
        ADD HL,BC
        CALL AccSetTop
        POP HL
        PUSH HL
        EX DE,HL
        LD A,B
        OR C
        JR Z,AccAppendDone
        PUSH BC
        LDIR
        POP BC
AccAppendDone:
        POP DE
        POP HL
        RET

; AccByte: appends A. Keeps every register, so it also serves as the byte
; output while STR$ prints.
AccByte:
        PUSH HL
        PUSH DE
        PUSH AF
        LD L,(IY+W_STOP)
        LD H,(IY+W_STOP+1)
        LD (HL),A
        INC HL
        CALL AccSetTop
        POP AF
        POP DE
        POP HL
        RET

; AccSetTop: the accumulator's top = HL; "String too long" past its end.
; Keeps every register but F.
AccSetTop:
        PUSH DE
        PUSH HL
        EX DE,HL
        CALL BufferBase
        PUSH BC
        LD BC,BUF_CACHE
        ADD HL,BC
        POP BC
        OR A
        SBC HL,DE
        JP C,StringTooLong
        POP HL
        POP DE
        LD (IY+W_STOP),L
        LD (IY+W_STOP+1),H
        RET

; StringResult: the value is the string of BC bytes at DE (B 0, else
; "String too long"), the accumulator's top behind it. Keeps every
; register but AF.
StringResult:
        LD A,B
        OR A
        JP NZ,StringTooLong
        LD (IY+W_FAC),E
        LD (IY+W_FAC+1),D
        LD (IY+W_FAC+2),C
        LD (IY+W_TYPE),1
        PUSH HL
        LD H,D
        LD L,E
        ADD HL,BC
        CALL AccSetTop
        POP HL
        RET

; StringValue: DE = the text of the string value, BC = its length.
; Keeps every other register.
StringValue:
        LD E,(IY+W_FAC)
        LD D,(IY+W_FAC+1)
        LD C,(IY+W_FAC+2)
        LD B,0
        RET

; StringExpression: the string at HL: DE = its text, BC = its length.
; "Type mismatch" for a number. NeedString: the same for the value.
StringExpression:
        CALL Eval
NeedString:
        LD A,(IY+W_TYPE)
        OR A
        JP Z,TypeMismatch
        JR StringValue

; StringDrop: the accumulator's top back to the string value's start.
; Keeps every register but F.
StringDrop:
        PUSH HL
        LD L,(IY+W_FAC)
        LD H,(IY+W_FAC+1)
        CALL AccSetTop
        POP HL
        RET

; OperandString: a literal, from behind its quote at HL to the next quote
; (or the line's end).
OperandString:
        LD D,H
        LD E,L
        LD BC,0
OperandStringNext:
        LD A,(HL)
        OR A
        JR Z,OperandStringEnd
        INC HL
        CP '"'
        JR Z,OperandStringEnd
        INC BC
        JR OperandStringNext
OperandStringEnd:
        CALL AccAppend
        JR StringResult

; StringFromDescriptor: the value is the text of the descriptor at HL
; (length, address), copied onto the accumulator. Clobbers AF, BC, DE, HL.
StringFromDescriptor:
        LD C,(HL)
        INC HL
        LD E,(HL)
        INC HL
        LD D,(HL)
        LD B,0
        CALL AccAppend
        JR StringResult

; StringOperation: the strings at HL (the left's value as FAC held it) and
; FAC joined (C = '+') or compared (C = the bits of <, =, >).
StringOperation:
        LD E,(HL)
        INC HL
        LD D,(HL)
        INC HL
        LD A,C
        CP '+'
        JR NZ,StringCompare
        LD A,(HL)
        ADD A,(IY+W_FAC+2)
        JP C,StringTooLong
        LD C,A
        LD B,0
        JR StringResult         ; from the left's start: the right follows it
StringCompare:
        CP 8
        JP NC,TypeMismatch
        LD B,(HL)               ; the left's length
        PUSH BC
        PUSH DE                 ; the left's start: the accumulator goes back there
        EX DE,HL
        LD E,(IY+W_FAC)
        LD D,(IY+W_FAC+1)
        LD C,(IY+W_FAC+2)
        CALL CompareStrings
        POP HL
        CALL AccSetTop
        POP BC                  ; C = the operator's bits
        CALL Truth
        JP IsNumber

; CompareStrings: A = 1, 0 or 0FFh as the B bytes at HL come after, equal
; or before the C bytes at DE (by their codes; a string before the longer
; ones it starts). Clobbers F, BC, DE, HL.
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
        RET Z
CompareBefore:
        LD A,0FFh
        RET
CompareAfter:
        LD A,1
        RET

; ---------------------------------------------------------------- the heap

; StringStore: the string value becomes the text of the descriptor at HL,
; copied into the heap. Clobbers AF, BC, DE, HL, IX.
StringStore:
        LD (HL),0               ; the old text is free now
        CALL StringValue
        LD A,C
        OR A
        RET Z
        PUSH HL
        PUSH DE
        CALL HeapTake           ; HL = the room
        POP DE
        EX DE,HL
        PUSH DE
        PUSH BC
        LDIR
        POP BC
        POP DE
        POP HL
        LD (HL),C
        INC HL
        LD (HL),E
        INC HL
        LD (HL),D
        RET

; HeapTake: HL = room for BC bytes below the heap, which takes them;
; "Out of string space" when even the packed heap has none. Keeps BC.
; Clobbers AF, DE, IX.
HeapTake:
        CALL HeapTakeTry
        RET NC
        PUSH BC
        CALL Collect
        POP BC
        CALL HeapTakeTry
        RET NC
        JP OutOfStringSpace
HeapTakeTry:
        CALL HeapBottom
        OR A
        SBC HL,BC
        RET C
        PUSH HL
        LD E,(IY+W_STREND)
        LD D,(IY+W_STREND+1)
        SBC HL,DE
        POP DE
        RET C                   ; it would reach the arrays
        CALL SetHeapBottom
        EX DE,HL
        RET

; Collect: packs the texts in use (of the string variables and the string
; arrays' elements) upwards to the buffers, the highest first, so that
; each moves only onto free bytes. Clobbers AF, BC, DE, HL, IX.
Collect:
        CALL BufferBase
        PUSH HL                 ; IX+6: where the packed texts start
        PUSH HL                 ; IX+4: the texts from here up are packed
        PUSH HL                 ; IX+2: the highest text below that so far
        PUSH HL                 ; IX+0: its descriptor
        LD IX,0
        ADD IX,SP
CollectRound:
        XOR A
        LD (IX+0),A
        LD (IX+1),A
        LD (IX+2),A
        LD (IX+3),A
        CALL VariablesStart
CollectVariable:
        LD A,L
        CP (IY+W_ARYTAB)
        JR NZ,CollectVariableKey
        LD A,H
        CP (IY+W_ARYTAB+1)
        JR Z,CollectArrays
CollectVariableKey:
        LD A,(HL)
        LD B,A                  ; the key
        AND 3Fh
        INC A
        LD E,A
        LD D,0
        ADD HL,DE               ; the value
        LD A,B
        AND 0C0h
        CP 80h
        CALL Z,CollectConsider
        LD DE,5
        ADD HL,DE
        JR CollectVariable
CollectArrays:
        LD L,(IY+W_ARYTAB)
        LD H,(IY+W_ARYTAB+1)
CollectArray:
        LD A,L
        CP (IY+W_STREND)
        JR NZ,CollectArrayKey
        LD A,H
        CP (IY+W_STREND+1)
        JR Z,CollectMove
CollectArrayKey:
        PUSH HL                 ; the entry
        CALL ArraySize
        EX (SP),HL
        ADD HL,DE
        EX (SP),HL              ; the entry's end on the stack, HL = its dimensions
        AND 0C0h
        CP 80h
        JR NZ,CollectArrayNext  ; not strings
        LD A,(HL)
        INC HL
        ADD A,A
        LD E,A
        LD D,0
        ADD HL,DE               ; the elements
CollectElement:
        POP DE
        PUSH DE
        LD A,L
        CP E
        JR NZ,CollectElementOne
        LD A,H
        CP D
        JR Z,CollectArrayNext
CollectElementOne:
        CALL CollectConsider
        INC HL
        INC HL
        INC HL
        JR CollectElement
CollectArrayNext:
        POP HL
        JR CollectArray
CollectMove:
        LD L,(IX+0)
        LD H,(IX+1)
        LD A,H
        OR L
        JR Z,CollectDone
        LD E,(IX+2)
        LD D,(IX+3)
        LD (IX+4),E             ; the next ones lie below this text
        LD (IX+5),D
        LD C,(HL)
        LD B,0
        PUSH HL
        LD L,(IX+6)
        LD H,(IX+7)
        OR A
        SBC HL,BC               ; its new place
        LD (IX+6),L
        LD (IX+7),H
        PUSH HL
        ADD HL,BC
        DEC HL
        EX DE,HL
        ADD HL,BC
        DEC HL
        LDDR                    ; upwards, from the ends
        POP DE
        POP HL
        INC HL
        LD (HL),E
        INC HL
        LD (HL),D
        JP CollectRound
CollectDone:
        LD E,(IX+6)
        LD D,(IX+7)
        CALL SetHeapBottom
        LD HL,8
        ADD HL,SP
        LD SP,HL
        RET

; CollectConsider: the descriptor at HL, when its text lies below Collect's
; mark and above the highest found so far, is the highest now. Keeps HL,
; BC. Clobbers AF, DE.
CollectConsider:
        LD A,(HL)
        OR A
        RET Z
        PUSH HL
        INC HL
        LD E,(HL)
        INC HL
        LD D,(HL)
        LD A,E
        SUB (IX+4)
        LD A,D
        SBC A,(IX+5)
        JR NC,CollectConsidered ; at or above the mark
        LD A,(IX+2)
        SUB E
        LD A,(IX+3)
        SBC A,D
        JR NC,CollectConsidered ; not above the highest
        LD (IX+2),E
        LD (IX+3),D
        POP HL
        PUSH HL
        LD (IX+0),L
        LD (IX+1),H
CollectConsidered:
        POP HL
        RET

; ---------------------------------------------------------------- string functions

; StringFunction: the functions with a string as their result, A their
; token - TK_FUNCTIONS; HL behind it.
StringFunction:
        SUB TK_STRFN-TK_FUNCTIONS
        LD DE,StringFunctions
        JP JumpVia
StringFunctions:
        DEFW StrLeft, StrMid, StrRight, StrChr, StrStr, StrString, StrSpace, StrInkey
        IF ($ - StringFunctions) / 2 != TK_WORDS - TK_STRFN
        .ERROR the string functions and their tokens do not match
        ENDIF

; LEFT$(s, n), MID$(s, a[, n]), RIGHT$(s, n): their texts cut down in place.
StrLeft:
        CALL StringCount
StrLeftTake:
        LD C,A
        LD B,0
        JP StringResult
StrRight:
        CALL StringCount
        PUSH HL
        LD H,D
        LD L,E
        ADD HL,BC               ; behind the text
        LD C,A
        OR A
        SBC HL,BC               ; the last n characters
        JR StrMove
StrMid:
        CALL OpenParen
        CALL StringExpression
        PUSH DE
        PUSH BC
        CALL CommaByte
        LD A,E
        OR A
        JP Z,BasicBadArgument   ; positions count from 1
        PUSH DE
        LD E,255
        RST 08h
        CP ','
        JR NZ,StrMidCount
        INC HL
        CALL ByteExpression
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
        POP DE                  ; the text
        PUSH HL
        LD H,D
        LD L,E
        LD B,0
        DEC C
        ADD HL,BC
        LD C,A
        JR StrMove
StrMidEmpty:
        POP DE
        LD BC,0
        JP StringResult
; StrMove: the BC characters at HL become the string at DE; HL popped.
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
        JP StringResult

; StringCount: "(s, n)" at HL: DE = s's text, BC = its length, A = n cut to
; the length; HL behind.
StringCount:
        CALL OpenParen
        CALL StringExpression
        PUSH DE
        PUSH BC
        CALL CommaByte
        CALL CloseParen
        LD A,E                  ; n
        POP BC
        POP DE
        CP C
        RET C
        LD A,C
        RET

; CHR$(n): the character of code n (0-255).
StrChr:
        CALL OpenParen
        CALL ByteExpression
        CALL CloseParen
        LD A,E
; CharacterResult: the value is the character A, appended.
CharacterResult:
        CALL AccTop
        CALL AccByte
        LD BC,1
        JP StringResult

; AccTop: DE = the accumulator's top. Keeps every other register.
AccTop:
        LD E,(IY+W_STOP)
        LD D,(IY+W_STOP+1)
        RET

; STR$(n): n as PRINT shows it, without the blank behind.
StrStr:
        CALL NumberArgument
        PUSH HL
        CALL AccTop
        PUSH DE
        LD HL,(OUTVEC)
        PUSH HL
        LD HL,AccByte
        LD (OUTVEC),HL
        CALL FpPrint
        POP HL
        LD (OUTVEC),HL
        POP DE                  ; where it started
        LD L,(IY+W_STOP)
        LD H,(IY+W_STOP+1)
        OR A
        SBC HL,DE
        LD B,H
        LD C,L
        POP HL
        JP StringResult

; STRING$(n, c) and STRING$(n, s): n times the character of code c, or
; s's first; SPACE$(n): n blanks.
StrString:
        CALL OpenParen
        CALL ByteExpression
        PUSH DE
        CALL Comma
        CALL Eval
        CALL CloseParen
        LD A,(IY+W_TYPE)
        OR A
        JR Z,StrStringCode
        CALL StringValue
        CALL StringDrop
        LD A,C
        OR A
        JP Z,BasicBadArgument
        LD A,(DE)
        JR StrStringRepeat
StrStringCode:
        CALL FacByte
        LD A,E
        JR StrStringRepeat
StrSpace:
        CALL OpenParen
        CALL ByteExpression
        CALL CloseParen
        PUSH DE
        LD A,' '
StrStringRepeat:
        POP BC                  ; C = the count
        CALL AccTop
        PUSH DE
        LD B,C
        INC B
        JR StrRepeatCount
StrRepeat:
        CALL AccByte
StrRepeatCount:
        DJNZ StrRepeat
        POP DE
        LD B,0
        JP StringResult

; INKEY$: the key held down, or an empty string.
StrInkey:
        CALL KeyHeld
        OR A
        JP NZ,CharacterResult
        CALL AccTop
        LD BC,0
        JP StringResult

; LEN(s), ASC(s) (the code of its first character), VAL(s) (the number it
; starts with, 0 for none): numbers from strings.
FnLen:
        CALL StringArgument
        LD A,C
        JR StringNumber
FnAsc:
        CALL StringArgument
        LD A,C
        OR A
        JP Z,BasicBadArgument
        LD A,(DE)
StringNumber:
        PUSH HL
        CALL FpLoadA
        POP HL
        JP IsNumber
FnVal:
        CALL StringArgument
        PUSH HL
        EX DE,HL
        ADD HL,BC
        LD (HL),0               ; an end for the reading (the top is behind it)
        SBC HL,BC
        RST 08h
        CALL FpParse
        CALL C,FpZeroFac
        POP HL
        JP IsNumber

; StringArgument: "(s)" at HL: DE = s's text, BC = its length, the
; accumulator's top back at its start; HL behind.
StringArgument:
        CALL OpenParen
        CALL StringExpression
        CALL CloseParen
        JP StringDrop

; INSTR([n,] s, t): the first place from n (1 without n) where t is in s,
; 0 for none; a t without characters is found at once.
FnInstr:
        CALL OpenParen
        CALL Eval
        LD A,1                  ; from 1 without n
        PUSH AF
        LD A,(IY+W_TYPE)
        OR A
        JR NZ,FnInstrFrom
        POP AF
        CALL FacByte
        LD A,E
        OR A
        JP Z,BasicBadArgument
        PUSH AF                 ; n
        CALL Comma
        CALL Eval
FnInstrFrom:
        CALL NeedString
        PUSH DE                 ; s
        PUSH BC                 ; its length
        CALL Comma
        CALL StringExpression   ; DE = t, C = its length
        CALL CloseParen
        PUSH HL
        POP IX                  ; the text, for later
        LD B,C                  ; B = t's length
        POP HL
        LD C,L                  ; C = s's length
        POP HL                  ; HL = s
        POP AF                  ; A = n
        LD (IY+W_T2),L          ; s: the accumulator goes back there
        LD (IY+W_T2+1),H
        LD (IY+W_T1),A          ; the place tried, counting from 1
        DEC A
        LD (IY+W_T1+1),A
        LD A,C
        SUB (IY+W_T1+1)         ; what is left of s from there
        JR C,InstrNone
        SUB B
        JR C,InstrNone
        INC A
        LD C,A                  ; the places to try
        LD A,(IY+W_T1+1)
        CALL AddHLA
InstrTry:
        PUSH HL
        PUSH DE
        PUSH BC
        INC B
        JR InstrCount
InstrChar:
        LD A,(DE)
        CP (HL)
        JR NZ,InstrDiffer
        INC HL
        INC DE
InstrCount:
        DJNZ InstrChar
        POP BC
        POP DE
        POP HL
        LD A,(IY+W_T1)
        JR InstrResult
InstrDiffer:
        POP BC
        POP DE
        POP HL
        INC HL
        INC (IY+W_T1)
        DEC C
        JR NZ,InstrTry
InstrNone:
        XOR A
InstrResult:
        LD L,(IY+W_T2)
        LD H,(IY+W_T2+1)
        CALL AccSetTop          ; both strings go
        PUSH IX
        POP HL
        JP StringNumber
