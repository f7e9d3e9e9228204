; BASIC's expressions, variables, arrays and user functions.
;
; A value is a number in FAC (W_TYPE 0) or a string (W_TYPE 1) whose text
; lies on the string accumulator (strings.asm): FAC holds its address (2
; bytes) and length (1). Operators by precedence, lowest first: OR; AND;
; NOT; = <> < > <= >= (and =< => ><; -1 for true, 0 for false); + -; MOD;
; * /; unary minus; ^. AND, OR, NOT and MOD work on 16-bit integers; + also
; joins strings, the comparisons compare them. Operands of another type
; than an operator takes are "Type mismatch".
;
; Variables follow the program, one entry each: a key byte (the name's
; length in bits 0-5, the type in bits 6-7: 0 number, 1 integer %, 2 string
; $, 3 user function), the name's characters (all of them count, up to 63),
; the value in 5 bytes (a number; an integer in 2; a string's length and
; address in 3; a function's place in its DEF). Arrays follow them: the key,
; the name, the entry's size (2 bytes), the number of dimensions, each
; dimension's count of elements (2 bytes, the last dimension first), the
; elements. A variable that does not exist reads as 0 or "" without being
; made, so reading one never moves the arrays; assigning one makes it.

LEVEL_OR        EQU 1
LEVEL_AND       EQU 2
LEVEL_NOT       EQU 3
LEVEL_RELATION  EQU 4
LEVEL_SUM       EQU 5
LEVEL_MOD       EQU 6
LEVEL_PRODUCT   EQU 7
LEVEL_POWER     EQU 8

; ---------------------------------------------------------------- expressions

; Eval: the value of the expression at HL; HL behind it. Clobbers AF, BC,
; DE, IX and the alternate registers. EvalLevel: the same for the operators
; from level A up only; out: B, C and Z as OperatorAt gives them for the
; operator behind the expression (HL at it), so that the caller need not
; look again. The stack's room is checked wherever evaluation nests
; without bound: for each operand other than a number or simple variable,
; and each element. Operators nest no deeper than their levels, which
; STACK_SPARE allows for.
Eval:
        LD A,LEVEL_OR
EvalLevel:
        PUSH AF                 ; the lowest level that joins here
        CALL Operand
        RST 08h
        CALL OperatorAt         ; B = its level, C = the operator
EvalNext:
        JR Z,EvalDone
        POP AF
        PUSH AF
        CP B
        JR Z,EvalJoin
        JR NC,EvalDone          ; lower: the caller's
EvalJoin:
        INC HL
        LD A,C
        CP 8
        CALL C,RelationMore
        PUSH BC                 ; the operator
        LD A,(IY+W_TYPE)
        PUSH AF                 ; the left's type
        LD A,B
        INC A
        CALL PushFac            ; the left
        CALL EvalLevel          ; the right
        PUSH HL
        PUSH AF
        PUSH BC                 ; the operator behind it
        LD HL,13
        ADD HL,SP
        LD A,(HL)               ; the left's type
        CP (IY+W_TYPE)
        JP NZ,TypeMismatch
        INC HL
        LD C,(HL)               ; the operator
        LD HL,6
        ADD HL,SP               ; the left
        OR A
        JR NZ,EvalStrings
        CALL NumberOperation
        JR EvalApplied
EvalStrings:
        CALL StringOperation
EvalApplied:
        POP BC
        POP AF
        POP HL
        EX DE,HL
        LD HL,10
        ADD HL,SP
        LD SP,HL                ; the left, its type and the operator go
        EX DE,HL
        JR EvalNext             ; Z kept: ADD HL and LD leave it
EvalDone:
        POP DE                  ; the level (F kept)
        RET

; OperatorAt: the operator A at HL: B = its level, C = the operator (the
; character or token; the comparisons as bits 1 <, 2 =, 4 >); Z when A is
; none. Clobbers F.
OperatorAt:
        LD C,A
        LD B,LEVEL_SUM
        CP '+'
        JR Z,OperatorFound
        CP '-'
        JR Z,OperatorFound
        LD B,LEVEL_PRODUCT
        CP '*'
        JR Z,OperatorFound
        CP '/'
        JR Z,OperatorFound
        CP 80h
        JR NC,OperatorToken
        LD B,LEVEL_POWER
        CP '^'
        JR Z,OperatorFound
        LD B,LEVEL_RELATION
        SUB '<'
        JR C,OperatorNone
        CP 3
        JR NC,OperatorNone
        INC A                   ; < 1, = 2, > 3
        CP 3
        JR NZ,OperatorRelation
        INC A                   ; > 4
OperatorRelation:
        LD C,A
        LD A,(HL)
        RET                     ; NZ: the bits are not 0
OperatorToken:
        LD B,LEVEL_OR
        CP TK_OR
        JR Z,OperatorFound
        INC B
        CP TK_AND
        JR Z,OperatorFound
        LD B,LEVEL_MOD
        CP TK_MOD
        JR Z,OperatorFound
OperatorNone:
        LD A,C
        CP A                    ; Z
        RET
OperatorFound:
        OR A                    ; NZ: no operator is 0
        RET

; RelationMore: C |= the bits of the comparison characters that follow at
; HL (<=, >=, <>, =<, =>, ><), HL behind them. Clobbers AF.
RelationMore:
        LD A,(HL)
        CP '<'
        RET C
        CP '>'+1
        RET NC
        SUB '<'-1
        CP 3
        JR NZ,RelationBit
        INC A
RelationBit:
        OR C
        LD C,A
        INC HL
        JR RelationMore

; NumberOperation: FAC = the number at HL (the left) operator C FAC.
; Clobbers AF, BC, DE, HL, the alternate registers.
NumberOperation:
        LD A,C
        CP 8
        JR C,NumberRelation
        CP '^'
        JP Z,FpPower
        CP TK_MOD
        JP Z,NumberMod
        CP TK_OR
        JR NC,NumberLogic       ; OR, AND
        PUSH AF
        RST 20h                 ; FpArg
        POP AF
        CP '+'
        JP Z,FpAdd
        CP '-'
        JP Z,FpSub
        CP '*'
        JP Z,FpMul
        JP FpDiv
NumberRelation:
        PUSH BC
        RST 20h                 ; FpArg
        CALL FpCmp              ; 1, 0 or 0FFh for >, = or <
        POP BC
; Truth: FAC = -1 when the comparison's sign A (1, 0, 0FFh: >, =, <) is
; one of the bits C (4, 2, 1), 0 otherwise. Clobbers AF, B.
Truth:
        INC A
        LD B,A
        LD A,1
        JR Z,TruthBit
TruthShift:
        ADD A,A
        DJNZ TruthShift
TruthBit:
        AND C
        JP Z,FpZeroFac
        PUSH HL
        LD HL,FpMinusOne
        RST 28h                 ; FpLoad
        POP HL
        RET
NumberLogic:                    ; AND, OR on 16-bit integers
        PUSH AF
        PUSH HL
        CALL FacInteger         ; the right
        POP HL
        PUSH DE
        RST 28h                 ; FpLoad
        CALL FacInteger         ; the left
        POP BC
        POP AF
        CP TK_AND
        LD A,D
        JR NZ,NumberOr
        AND B
        LD D,A
        LD A,E
        AND C
        JR NumberLogicResult
NumberOr:
        OR B
        LD D,A
        LD A,E
        OR C
NumberLogicResult:
        LD E,A
        JP FpLoadInt
; NumberMod: a MOD b = a - b * FIX(a / b) for a and b rounded to integers
; of 16 bits: the remainder takes the dividend's sign.
NumberMod:
        PUSH HL
        CALL FacInteger
        CALL FpLoadInt          ; b rounded
        POP HL
        CALL PushFac
        RST 28h                 ; FpLoad
        CALL FacInteger
        CALL FpLoadInt          ; a rounded
        CALL PushFacRecall
        RST 30h                 ; ARG = the number pushed last
        CALL FpDiv
        CALL FpFix
        LD HL,6
        ADD HL,SP
        CALL ArgMul
        RST 30h                 ; ARG = the number pushed last
        CALL FpSub
        LD HL,12
        ADD HL,SP
        LD SP,HL
        RET

; FacInteger: DE = FAC rounded to an integer; "Overflow" outside
; -32768..32767. Clobbers AF, BC, HL.
FacInteger:
        CALL FpToInt
        RET NC
        JP Overflow

; ---------------------------------------------------------------- operands

; Operand: a number, variable, string, function or parenthesised
; expression at HL, with the unary operators before it.
Operand:
        RST 08h
        CP 20h
        JR C,OperandNumber
        CP 'A'
        JR C,OperandOther
        CP 'Z'+1
        JP C,OperandVariable
OperandOther:
        CALL StackRoom
        LD A,(HL)
        INC HL
        CP '"'
        JP Z,OperandString
        CP '('
        JR Z,OperandParens
        CP '-'
        JR Z,OperandMinus
        CP '+'
        JR Z,Operand
        CP TK_NOT
        JR Z,OperandNot
        CP TK_FN
        JP Z,OperandFn
        SUB TK_FUNCTIONS
        JR C,OperandBad
        CP TK_PEEK-TK_FUNCTIONS
        JR NC,OperandFunction
        ; A function of one number: "(" the argument ")", then its routine
        ; of FAC, HL kept around it. RND's argument may be left out.
        CP TK_RND-TK_FUNCTIONS
        PUSH AF
        LD DE,NumberRoutines
        CALL TableEntry
        POP AF
        JR NZ,NumberFunction
        RST 08h
        CP '('
        JR Z,NumberFunction
        PUSH HL
        PUSH DE
        LD HL,FpOne
        RST 28h                 ; FpLoad
        POP DE
        JR NumberRoutine
NumberFunction:
        PUSH DE
        CALL NumberArgument
        POP DE
        PUSH HL
NumberRoutine:
        EX DE,HL
        CALL JumpHL
        POP HL
        RET
; JumpHL: jumps to HL (a CALL JumpHL calls it).
JumpHL:
        JP (HL)
OperandFunction:
        CP TK_STRFN-TK_FUNCTIONS
        JP NC,StringFunction
        SUB TK_PEEK-TK_FUNCTIONS
        LD DE,FunctionTable
        JP JumpVia
OperandBad:
        JP SyntaxError
OperandNumber:
        OR A
        JR Z,OperandBad
        INC HL
        PUSH AF
        RST 28h                 ; FpLoad
        POP AF
        ADD A,L                 ; past its characters
        LD L,A
        JR NC,IsNumber
        INC H
; IsNumber: the value is a number. Keeps every register but F.
IsNumber:
        LD (IY+W_TYPE),0
        RET
OperandParens:
        CALL Eval
        JP CloseParen
OperandMinus:
        LD A,LEVEL_POWER        ; -2^2 is -4
        CALL EvalLevel
        CALL NeedNumber
        JP FpNeg
OperandNot:
        LD A,LEVEL_RELATION     ; NOT A = B is NOT (A = B)
        CALL EvalLevel
        CALL NeedNumber
        PUSH HL
        CALL FacInteger
        LD A,D
        CPL
        LD D,A
        LD A,E
        CPL
        LD E,A
        JP IntegerResult

; The routines of the functions of one number, by their tokens.
NumberRoutines:
        DEFW FpAbs, FnAtn, FnCos, FnExp, FpFix, FpInt, FnLog, FnRnd
        DEFW FpSgn, FnSin, FnSqr, FnTan
        IF ($ - NumberRoutines) / 2 != TK_PEEK - TK_FUNCTIONS
        .ERROR the functions of a number and their tokens do not match
        ENDIF
; The other functions with a number as their result.
FunctionTable:
        DEFW FnPeek, FnUsr, FnFre, FnPos, FnKey, FnLen, FnAsc, FnVal, FnInstr
        IF ($ - FunctionTable) / 2 != TK_STRFN - TK_PEEK
        .ERROR the functions and their tokens do not match
        ENDIF

FnPeek:
        CALL NumberArgument
        PUSH HL
        CALL FacAddress
        LD A,(DE)
        CALL FpLoadA
        POP HL
        RET

; USR(a): calls the machine code at a, which returns its value in HL.
FnUsr:
        CALL NumberArgument
        PUSH HL
        CALL FacAddress
        LD HL,FnUsrBack
        PUSH HL
        EX DE,HL
        JP (HL)
FnUsrBack:
        LD IY,(WORKSP)
        EX DE,HL
; IntegerResult: FAC = DE, HL popped; a number. Clobbers AF, BC, DE.
IntegerResult:
        CALL FpLoadInt
        POP HL
        JP IsNumber

; FRE(x): the free memory, between the arrays and the string heap; with a
; string, after the heap has been compacted.
FnFre:
        CALL OpenParen
        CALL Eval
        CALL CloseParen
        PUSH HL
        LD A,(IY+W_TYPE)
        OR A
        CALL NZ,Collect
        CALL HeapBottom
        LD E,(IY+W_STREND)
        LD D,(IY+W_STREND+1)
        OR A
        SBC HL,DE
        LD B,0
        LD C,B
        EX DE,HL
        CALL FpLoadLong
        POP HL
        JP IsNumber

; POS(x): the print column (0 at a line's start).
FnPos:
        CALL OpenParen
        CALL Eval
        CALL CloseParen
        PUSH HL
        LD E,(IY+W_COLUMN)
        LD D,0
        JR IntegerResult

; KEY: the code of the key held down, 0 for none.
FnKey:
        PUSH HL
        CALL KeyHeld
        LD E,A
        LD D,0
        JR IntegerResult

; KeyHeld: A = the code of the key held down, 0 for none. Keeps HL.
; Clobbers F, BC, DE.
KeyHeld:
        PUSH HL
        CALL ScanKeys
        LD A,D
        INC A
        CALL NZ,KeyCode
        POP HL
        RET

; ---------------------------------------------------------------- arguments

; NumberArgument: FAC = the "(" number ")" at HL.
NumberArgument:
        CALL OpenParen
        CALL NumberExpression
        JP CloseParen

; NumberExpression: FAC = the number at HL. NeedNumber: "Type mismatch"
; unless the value is a number. Keep every register but F.
NumberExpression:
        CALL Eval
NeedNumber:
        PUSH AF
        LD A,(IY+W_TYPE)
        OR A
        JP NZ,TypeMismatch
        POP AF
        RET

; CommaByte: a comma, then ByteExpression.
CommaByte:
        CALL Comma
; ByteExpression: E = the number at HL, 0-255 ("Bad argument" otherwise).
; Clobbers AF, BC, D, IX.
ByteExpression:
        CALL NumberExpression
; FacByte: E = FAC rounded, 0-255 ("Bad argument" otherwise).
FacByte:
        PUSH HL
        CALL FpToInt
        POP HL
        JP C,BasicBadArgument
        LD A,D
        OR A
        RET Z
        JP BasicBadArgument

; AddressExpression: DE = the number at HL, -32768..65535 (negatives count
; from 65536). Clobbers AF, BC.
AddressExpression:
        CALL NumberExpression
; FacAddress: DE = FAC rounded as an address. Clobbers AF, BC.
FacAddress:
        PUSH HL
        BIT 7,(IY+W_FAC+3)
        JR NZ,FacAddressSigned
        CALL FpRoundLong
        JR C,FacAddressBad
        LD A,B
        OR C
        JR Z,FacAddressDone
FacAddressBad:
        JP BasicBadArgument
FacAddressSigned:
        CALL FpToInt
        JR C,FacAddressBad
FacAddressDone:
        POP HL
        RET

; OpenParen, CloseParen, Comma: skip a "(", ")", "," or fail with "Syntax
; error". Clobber AF.
OpenParen:
        LD A,'('
        JR Expect
CloseParen:
        LD A,')'
        JR Expect
Comma:
        LD A,','
; Expect: skips the character A (blanks before it) or fails with "Syntax
; error". Clobbers F.
Expect:
        PUSH BC
        LD B,A
        RST 08h
        CP B
        POP BC
        JP NZ,SyntaxError
        INC HL
        RET


; ---------------------------------------------------------------- variables

; OperandVariable: the value of the variable or element named at HL.
OperandVariable:
        XOR A
        CALL VarAccessHere
        PUSH HL
        EX DE,HL
        CP 1
        JR C,OperandVariableNumber
        JR Z,OperandVariableInteger
        CALL StringFromDescriptor
        POP HL
        RET
OperandVariableNumber:
        RST 28h                 ; FpLoad
        POP HL
        JP IsNumber
OperandVariableInteger:
        LD E,(HL)
        INC HL
        LD D,(HL)
        JP IntegerResult

; NeedLetter: moves HL past blanks to a letter, which A is then; "Syntax
; error" for another character.
NeedLetter:
        RST 08h
        CALL IsLetter
        RET C
        JP SyntaxError

; VarName: reads the name at HL (blanks, a letter, then letters and
; digits, then $ or %; "Syntax error" without the letter). Out: DE = its
; first character, B = its length (only the first 63 count), C = its key
; (the length and the type in bits 6-7), HL behind it. Clobbers AF.
VarName:
        CALL NeedLetter
        LD D,H
        LD E,L
        LD B,0
VarNameChar:
        INC HL
        INC B
        LD A,(HL)
        CALL IsLetter
        JR C,VarNameChar
        CALL IsDigit
        JR C,VarNameChar
        LD C,0
        CP '%'
        JR Z,VarNameInteger
        CP '$'
        JR NZ,VarNameKey
        LD C,80h
        JR VarNameSuffix
VarNameInteger:
        LD C,40h
VarNameSuffix:
        INC HL
VarNameKey:
        LD A,B
        CP 64
        JR C,VarNameLength
        LD B,63
VarNameLength:
        LD A,B
        OR C
        LD C,A
        RET

; VarRead: DE = the value of the variable or element named at HL, A = its
; type (0 number, 1 integer, 2 string), C its key, HL behind it. A simple
; variable that does not exist gives a 0 (or "") in ROM. VarWrite makes it
; instead. The name cache (CacheFind) answers for a place in the text it
; has seen. Clobber AF, BC, DE, IX.
VarRead:
        XOR A
        JR VarAccess
VarWrite:
        LD A,1
VarAccess:
        PUSH AF                 ; whether to make it
        RST 08h
        JR VarAccessFind
; VarAccessHere: the same with HL at the name's letter.
VarAccessHere:
        PUSH AF
VarAccessFind:
        CALL CacheFind
        JR NZ,VarLookUp
        POP AF
        EX DE,HL
        LD C,(HL)
        INC L
        LD B,(HL)
        INC L
        LD A,(HL)               ; the name's length in the text and its type
        EX DE,HL
        LD D,B
        LD E,C                  ; DE = the value (an array's size word)
        LD C,A
        AND 3Fh
        ADD A,L
        LD L,A
        JR NC,VarCached
        INC H
VarCached:
        LD A,C
        AND 0C0h
        LD C,A                  ; the key's type
        RST 08h
        CP '('
        JP Z,VarArrayKnown
        JR KeyType
VarLookUp:
        PUSH DE
        POP IX                  ; IX = the name's cache entry
        PUSH HL                 ; the name's place
        CALL VarName
        RST 08h
        CP '('
        JP Z,VarArray
        PUSH HL
        CALL FindVariable
        JR Z,VarFound
        PUSH IX
        LD IX,0
        ADD IX,SP
        LD A,(IX+7)             ; whether to make it
        OR A
        JR Z,VarMissing
        CALL MakeVariable
        POP IX
VarFound:
        EX DE,HL                ; DE = the value
        POP HL
        PUSH HL                 ; behind the name
        CALL CacheNote
        POP HL
        POP AF
        POP AF
; KeyType: A = the type in the key C (0 number, 1 integer, 2 string, 3
; function).
KeyType:
        LD A,C
        RLCA
        RLCA
        AND 3
        RET
VarMissing:
        LD DE,ZeroValue
        POP HL                  ; IX
        POP HL                  ; behind the name
        POP AF
        POP AF
        JR KeyType

; The name cache has 128 entries of 4 bytes in two pages of their own
; (BUF_CACHE): the place's high byte (0 for none; RAM starts at 4000), the
; value's address (an array's size word, a line's start), the length of
; the name or number in the text with the name's type in bits 6-7. A place
; has the entry of bits 1-7 of its low byte (CacheFind), so the places of a
; loop that spans less than 256 bytes never meet in an entry; two places
; that differ only in bit 0 are never both looked up, a name or line number
; being at least two bytes from the next. Simple variables and lines never
; move while the program runs; arrays move when a variable is made, so
; MakeVariable clears the cache, as do running, clearing and editing, and
; each direct line, whose buffer the next one reuses.

; CacheNote: fills the cache entry IX (+1) for the name that ends at HL and
; whose place is the second word under the return address: its value DE,
; its key's type C. A name longer than 63 characters stays out. Keeps BC,
; DE. Clobbers AF, HL.
CacheNote:
        LD (IX+0),E
        LD (IX+1),D
        LD A,L
        LD HL,4
        ADD HL,SP
        SUB (HL)                ; the name's length in the text
        INC HL
        CP 40h
        RET NC
        PUSH BC
        LD B,A
        LD A,C
        AND 0C0h
        OR B
        LD (IX+2),A
        LD A,(HL)
        LD (IX-1),A             ; the place's page: the entry is whole
        POP BC
        RET

; CacheClear: empties the name cache. Clobbers AF.
CacheClear:
        PUSH BC
        PUSH HL
        LD A,(WORKSP+1)
        SUB CACHE_PAGE
        LD H,A
        LD L,0
        LD B,128
CacheClearNext:
        LD (HL),0
        INC HL
        INC HL
        INC HL
        INC HL
        DJNZ CacheClearNext
        POP HL
        POP BC
        RET

; ForVariable: DE = the simple number variable named at HL (made if it is
; missing), HL behind it; "Type mismatch" for another type.
ForVariable:
        CALL VarWrite
; ForVariableCheck: "Type mismatch" unless A is a number's type.
ForVariableCheck:
        OR A
        RET Z
        JP TypeMismatch
; ForVariableName: DE = the number variable named at HL, or ZeroValue when
; it does not exist (no loop has it then); HL behind it.
ForVariableName:
        CALL VarRead
        JR ForVariableCheck

; FindVariable: HL = the value of the simple variable with key C and the
; B characters at DE as its name, Z set; NZ and HL = the variables' end when
; there is none. Clobbers AF.
FindVariable:
        CALL VariablesStart
FindVariableNext:
        LD A,L
        CP (IY+W_ARYTAB)
        JR NZ,FindVariableKey
        LD A,H
        CP (IY+W_ARYTAB+1)
        JR NZ,FindVariableKey
        OR 1                    ; NZ: the end
        RET
FindVariableKey:
        CALL EntryIs
        RET Z
        LD A,(HL)
        AND 3Fh
        ADD A,6
        ADD A,L
        LD L,A
        JR NC,FindVariableNext
        INC H
        JR FindVariableNext

; EntryIs: Z when the variable's or array's entry at HL has the key C and
; the B characters at DE as its name; HL behind the name then, kept
; otherwise. Keeps BC, DE. Clobbers AF.
EntryIs:
        LD A,(HL)
        CP C
        RET NZ
        PUSH HL
        PUSH DE
        PUSH BC
        INC HL
EntryIsChar:
        LD A,(DE)
        CP (HL)
        JR NZ,EntryIsNot
        INC HL
        INC DE
        DJNZ EntryIsChar
        POP BC
        POP DE
        POP AF                  ; the entry's start is not needed
        XOR A
        RET
EntryIsNot:
        POP BC
        POP DE
        POP HL
        RET

; MakeVariable: a new variable with key C and the B characters at DE as its
; name, at the variables' end HL, its value 0. Out: HL = its value. The
; arrays move up to make room. Clobbers AF.
MakeVariable:
        CALL CacheClear         ; the arrays move
        PUSH BC
        PUSH DE
        LD A,B
        ADD A,6
        LD C,A
        LD B,0                  ; the entry's size
        CALL MakeRoom           ; the arrays move up by BC from HL on
        LD A,(IY+W_ARYTAB)
        ADD A,C
        LD (IY+W_ARYTAB),A
        LD A,(IY+W_ARYTAB+1)
        ADC A,B
        LD (IY+W_ARYTAB+1),A
        POP DE
        POP BC
        LD (HL),C               ; the key
        INC HL
        PUSH BC
        PUSH DE
MakeVariableName:
        LD A,(DE)
        LD (HL),A
        INC HL
        INC DE
        DJNZ MakeVariableName
        PUSH HL
        LD B,5
MakeVariableZero:
        LD (HL),0
        INC HL
        DJNZ MakeVariableZero
        POP HL
        POP DE
        POP BC
        RET

; MakeRoom: moves the bytes from HL up to the arrays' end up by BC, and
; the arrays' end with them; "Out of memory" (after compacting the string
; heap) when they would reach it. Keeps BC, DE, HL. Clobbers AF.
MakeRoom:
        PUSH HL
        CALL NeedRoom           ; HL = the new end
        LD (IY+W_STREND),L
        LD (IY+W_STREND+1),H
        PUSH DE
        PUSH BC
        EX DE,HL
        LD H,D
        LD L,E
        OR A
        SBC HL,BC               ; the old end
        PUSH HL
        LD HL,6
        ADD HL,SP
        LD A,(HL)
        INC HL
        LD H,(HL)
        LD L,A                  ; the place
        EX (SP),HL              ; HL = the old end, the place on the stack
        POP BC
        PUSH HL
        OR A
        SBC HL,BC               ; the bytes to move
        LD B,H
        LD C,L
        POP HL
        DEC HL
        DEC DE
        LD A,B
        OR C
        JR Z,MakeRoomDone
        LDDR
MakeRoomDone:
        POP BC
        POP DE
        POP HL
        RET

; NeedRoom: HL = the arrays' end + BC; "Out of memory" when that reaches
; the string heap, even compacted. Keeps BC, DE. Clobbers AF.
NeedRoom:
        CALL NeedRoomCheck
        RET NC
        PUSH BC
        PUSH DE
        CALL Collect
        POP DE
        POP BC
        CALL NeedRoomCheck
        RET NC
        JP OutOfMemory
NeedRoomCheck:
        PUSH DE
        LD L,(IY+W_STREND)
        LD H,(IY+W_STREND+1)
        ADD HL,BC
        JR C,NeedRoomFull
        PUSH HL
        EX DE,HL
        CALL HeapBottom
        SBC HL,DE               ; carry is clear
        POP HL
        POP DE
        RET
NeedRoomFull:
        POP DE
        RET

; ---------------------------------------------------------------- arrays

; VarArray: an element of the array with key C and the B characters at DE
; as its name, HL at its "(". An array used before its DIM is made with
; 0-10 (1-10 under OPTION BASE 1) in each dimension. Out as VarRead.
VarArray:
        CALL StackRoom
        PUSH HL
        CALL FindArray          ; BC, DE kept
        JR NZ,VarArrayNew
        EX DE,HL                ; DE = its size word
        POP HL
        PUSH HL
        CALL CacheNote
        POP HL
        POP AF
        POP AF
; VarArrayKnown: the element of the array with key C whose size word is at
; DE, HL at its "(".
VarArrayKnown:
        CALL StackRoom
        PUSH HL
        LD H,D
        LD L,E
        INC HL
        INC HL
        LD A,(HL)
        POP HL
        DEC A
        JR NZ,VarArrayIndices
        ; One dimension, quickly.
        PUSH DE
        PUSH BC
        INC HL
        CALL IndexExpression    ; DE = the index
        LD A,')'
        CALL Expect
        POP BC
        EX (SP),HL              ; HL = the size word, the text kept
        INC HL
        INC HL
        INC HL                  ; the count
        CALL BaseOffset
        OR A
        JR Z,VarArrayOffset
        LD A,D
        OR E
        JP Z,BadIndex           ; below the base
        DEC DE
VarArrayOffset:
        LD A,E
        SUB (HL)
        INC HL
        LD A,D
        SBC A,(HL)
        JP NC,BadIndex          ; the count or more
        INC HL                  ; the first element
        CALL ElementPlace
        POP HL
        JP KeyType
VarArrayIndices:
        CALL Subscripts         ; the frame, with the size word for the name
        CALL ArrayName
        EX DE,HL
        JR VarArrayFound
VarArrayNew:
        POP HL
        POP AF
        POP AF                  ; arrays are made either way
        CALL Subscripts         ; the frame, IX on the last index
        CALL ArrayFind
        JR Z,VarArrayFound
        CALL BaseOffset         ; no DIM yet: 11 - the base in each dimension
        CPL
        ADD A,12
        LD E,A
        LD D,0
        LD B,(IX-1)             ; the number of indices
VarArrayCounts:
        PUSH DE
        DJNZ VarArrayCounts
        CALL ArrayName          ; C, B, DE from the frame
        PUSH IX
        LD A,(IX-1)
        LD IX,2
        ADD IX,SP               ; the counts
        CALL MakeArray
        POP IX
        LD L,(IX-1)
        LD H,0
        ADD HL,HL
        ADD HL,SP
        LD SP,HL                ; the counts go
        CALL ArrayFind
VarArrayFound:
        CALL ElementAddress     ; DE = the element, C = the key
        POP HL                  ; the text
        CALL DropSubscripts
        JP KeyType

; DropSubscripts: drops the frame of Subscripts (without its text) below
; the return address. Out: BC = the key and length. Keeps DE, HL.
; Clobbers AF.
DropSubscripts:
        POP BC                  ; the return address
        POP AF                  ; the count
        PUSH BC
        POP IX
        LD B,A
DropSubscriptNext:
        POP AF
        DJNZ DropSubscriptNext
        POP AF                  ; the name
        POP BC                  ; the key
        JP (IX)

; Subscripts: reads "(" i [, j ...] ")" at HL and builds its caller's
; frame: from SP up the text behind the ")", the count of indices (in the
; high byte of a word), the indices (the last first), the name (DE as it
; came), the key and length (BC). Out: IX = the last index, so that IX-1
; holds the count. Clobbers AF, BC, DE.
Subscripts:
        POP IX                  ; the return address
        PUSH BC
        PUSH DE
        XOR A
SubscriptNext:
        PUSH AF
        PUSH IX
        INC HL
        CALL IndexExpression    ; DE = the index
        POP IX
        POP AF
        INC A
        PUSH DE
        LD E,A                  ; the count
        RST 08h
        CP ','
        LD A,E
        JR Z,SubscriptNext
        LD A,(HL)
        CP ')'
        JP NZ,SyntaxError
        INC HL
        LD A,E
        PUSH AF
        PUSH HL
        PUSH IX
        LD IX,6
        ADD IX,SP
        RET

; ArrayName: C = the key, B = the length, DE = the name from the frame of
; Subscripts whose last index IX points at. Clobbers AF, HL.
ArrayName:
        LD L,(IX-1)
        LD H,0
        ADD HL,HL
        PUSH IX
        POP DE
        ADD HL,DE
        JP LoadLong

; ArrayFind: HL = the array named in the frame at IX (its size word,
; behind the name), C = its key, Z set; NZ when there is none. Clobbers
; AF, B, DE.
ArrayFind:
        CALL ArrayName
; FindArray: the same for the key C and the B characters at DE.
FindArray:
        LD L,(IY+W_ARYTAB)
        LD H,(IY+W_ARYTAB+1)
FindArrayNext:
        LD A,L
        CP (IY+W_STREND)
        JR NZ,FindArrayKey
        LD A,H
        CP (IY+W_STREND+1)
        JR NZ,FindArrayKey
        OR 1                    ; NZ: the end
        RET
FindArrayKey:
        CALL EntryIs
        RET Z
        PUSH DE
        PUSH HL                 ; the entry's start
        CALL ArraySize
        POP HL
        ADD HL,DE
        POP DE
        JR FindArrayNext

; ArraySize: DE = the size of the array whose entry is at HL, A = its key;
; HL behind the size word. Clobbers F.
ArraySize:
        LD A,(HL)
        PUSH AF
        AND 3Fh
        INC A
        CALL AddHLA
        LD E,(HL)
        INC HL
        LD D,(HL)
        INC HL
        POP AF
        RET

; ElementAddress: DE = the element, for the indices of the frame at IX, of
; the array with key C whose size word is at HL; "Bad index" when their
; count or one of them does not fit. Keeps C, IX. Clobbers AF, B, HL.
ElementAddress:
        INC HL
        INC HL
        LD A,(HL)
        CP (IX-1)
        JP NZ,BadIndex          ; another number of dimensions
        INC HL
        LD B,A
        PUSH BC                 ; the key
        PUSH IX
        LD DE,0                 ; the element's number: index + count * the number so far
ElementNext:
        PUSH BC
        LD C,(HL)
        INC HL
        LD B,(HL)
        INC HL                  ; BC = this dimension's count
        PUSH HL
        LD A,D
        OR E
        JR Z,ElementFirst
        LD H,B
        LD L,C
        CALL Multiply16         ; fits, as the whole array does
        EX DE,HL
ElementFirst:
        CALL BaseOffset
        LD L,(IX+0)
        LD H,(IX+1)
        INC IX
        INC IX
        PUSH DE
        LD E,A
        LD D,0
        OR A
        SBC HL,DE
        POP DE
        JP C,BadIndex           ; below the base
        OR A
        SBC HL,BC
        JP NC,BadIndex          ; the count or more
        ADD HL,BC
        ADD HL,DE
        EX DE,HL
        POP HL                  ; the next count
        POP BC
        DJNZ ElementNext
        POP IX
        POP BC                  ; C = the key
; ElementPlace: DE = the address of element DE of an array with key C
; whose elements start at HL. Clobbers AF, HL.
ElementPlace:
        PUSH HL
        CALL ElementSize
        LD H,D
        LD L,E
        ADD HL,HL
        CP 2
        JR Z,ElementScaled
        ADD HL,DE
        CP 3
        JR Z,ElementScaled
        ADD HL,DE
        ADD HL,DE
ElementScaled:
        POP DE
        ADD HL,DE
        EX DE,HL
        RET

; ElementSize: A = the bytes of an element for the key C: 5 a number, 2 an
; integer, 3 a string. Keeps every other register.
ElementSize:
        LD A,C
        AND 0C0h
        LD A,5
        RET Z
        BIT 7,C
        LD A,3
        RET NZ
        DEC A
        RET

; BaseOffset: A = OPTION BASE (0 or 1). Keeps every other register.
BaseOffset:
        PUSH HL
        LD HL,(WORKSP)
        LD L,WS_LOW+P_BASE
        LD A,(HL)
        POP HL
        RET

; MakeArray: a new array with the key C, the B characters at DE as its
; name and A dimensions whose counts are the words at IX (the last
; dimension first), all its elements 0 (or ""), behind the others. "Out of
; memory" when it does not fit. Clobbers AF, BC, DE, HL, the work words.
MakeArray:
        LD (IY+W_T1),C
        LD (IY+W_T1+1),B
        LD (IY+W_T2),E
        LD (IY+W_T2+1),D
        LD (IY+W_T3),A
        LD B,A
        LD HL,1
        PUSH IX
MakeArrayCount:
        LD E,(IX+0)
        LD D,(IX+1)
        INC IX
        INC IX
        PUSH BC
        CALL Multiply16
        POP BC
        JP C,OutOfMemory
        DJNZ MakeArrayCount
        POP IX
        LD C,(IY+W_T1)
        CALL ElementSize
        LD E,A
        LD D,0
        CALL Multiply16
        JP C,OutOfMemory
        LD (IY+W_T4),L          ; the elements' bytes
        LD (IY+W_T4+1),H
        LD A,(IY+W_T3)
        ADD A,A
        ADD A,4
        ADD A,(IY+W_T1+1)       ; the key, the name, the size, the counts
        LD E,A
        LD D,0
        ADD HL,DE
        JP C,OutOfMemory
        LD B,H
        LD C,L                  ; the entry's size
        CALL NeedRoom           ; HL = the new end
        LD E,(IY+W_STREND)
        LD D,(IY+W_STREND+1)
        LD (IY+W_STREND),L
        LD (IY+W_STREND+1),H
        EX DE,HL                ; HL = the entry
        PUSH BC
        LD A,(IY+W_T1)
        LD (HL),A               ; the key
        INC HL
        LD B,(IY+W_T1+1)
        LD E,(IY+W_T2)
        LD D,(IY+W_T2+1)
MakeArrayName:
        LD A,(DE)
        LD (HL),A
        INC HL
        INC DE
        DJNZ MakeArrayName
        POP BC
        LD (HL),C               ; the size
        INC HL
        LD (HL),B
        INC HL
        LD A,(IY+W_T3)
        LD (HL),A               ; the dimensions
        INC HL
        LD B,A
MakeArrayDimension:
        LD A,(IX+0)
        LD (HL),A
        INC HL
        LD A,(IX+1)
        LD (HL),A
        INC HL
        INC IX
        INC IX
        DJNZ MakeArrayDimension
        LD C,(IY+W_T4)
        LD B,(IY+W_T4+1)
MakeArrayZero:
        LD A,B
        OR C
        RET Z
        LD (HL),0
        INC HL
        DEC BC
        JR MakeArrayZero

; Multiply16: HL = HL * DE; C set when the product needs more than 16
; bits. Keeps DE. Clobbers AF, BC.
Multiply16:
        PUSH DE
        LD B,H
        LD C,L
        LD HL,0
        LD A,16
Multiply16Bit:
        ADD HL,HL
        JR C,Multiply16Out
        EX DE,HL
        ADD HL,HL
        EX DE,HL
        JR NC,Multiply16Next
        ADD HL,BC
        JR C,Multiply16Out
Multiply16Next:
        DEC A
        JR NZ,Multiply16Bit
Multiply16Out:
        POP DE
        RET

; ---------------------------------------------------------------- LET and user functions

; [LET] v = e: the value of e in the variable or element v. A number goes
; into an integer variable rounded ("Overflow" outside -32768..32767).
StLet:
        CALL NeedLetter
; StLetHere: the same with HL at the variable's letter.
StLetHere:
        LD A,1
        CALL VarAccessHere
        PUSH DE
        PUSH AF
        RST 08h
        CP '='
        JP NZ,SyntaxError
        INC HL
        CALL Eval
        POP AF
        EX (SP),HL              ; HL = the variable, the text kept
        CALL Assign
        POP HL
        RST 10h                 ; NextStatement

; Assign: the value just worked out into the variable at HL of type A (0
; number, 1 integer, 2 string); "Type mismatch" for the other type.
; Clobbers AF, BC, DE, HL, IX.
Assign:
        CP 2
        JR Z,AssignString
        CALL NeedNumber
        OR A
        JP Z,FpStore
        PUSH HL
        CALL FacInteger
        POP HL
        LD (HL),E
        INC HL
        LD (HL),D
        RET
AssignString:
        LD A,(IY+W_TYPE)
        OR A
        JP Z,TypeMismatch
        CALL StringStore
        JP StringDrop           ; the accumulator gives the text's room back

; DEF FNname[(p, ...)] = e.
StDef:
        CALL DefineFunction
        RST 10h                 ; NextStatement

; DefineFunction: defines the function of the DEF whose text follows at
; HL: its entry keeps the place behind its name, and its parameters are
; made as variables, so that a call never has to make one. HL behind the
; statement. Clobbers AF, BC, DE, IX.
DefineFunction:
        LD A,TK_FN
        CALL Expect
        CALL NeedLetter
        CALL FunctionName
        PUSH HL
        CALL FindVariable
        CALL NZ,MakeVariable    ; HL = its value
        POP DE
        LD (HL),E
        INC HL
        LD (HL),D
        EX DE,HL
        RST 08h
        CP '('
        JR NZ,DefineBody
DefineParameter:
        INC HL
        CALL NeedLetter
        CALL ForVariable
        RST 08h
        CP ','
        JR Z,DefineParameter
        LD A,')'
        CALL Expect
DefineBody:
        LD A,'='
        CALL Expect
        JP SkipStatementEnd

; DefineAll: defines the functions of all the program's DEF statements (as
; RUN starts: a function is known wherever its DEF stands). Clobbers AF,
; BC, DE, HL, IX.
DefineAll:
        LD HL,LINES
DefineAllLine:
        CALL AtEnd
        RET Z
        LD (IY+W_LINE),L        ; for an error in it
        LD (IY+W_LINE+1),H
        PUSH HL
        INC HL
        INC HL
        INC HL
DefineAllScan:
        CALL ScanText
        OR A
        JR Z,DefineAllNext
        CP TK_REM
        JR Z,DefineAllNext
        CP TK_DEF
        JR NZ,DefineAllScan
        CALL DefineFunction
        JR DefineAllScan
DefineAllNext:
        POP HL
        CALL SkipLine
        JR DefineAllLine

; FunctionName: reads a function's name at HL (behind FN): C = its key
; (type 3, the length counting the $ or %), B = that length, DE = its first
; character, A = its result's type (1 for a string, else 0); HL behind
; it. Clobbers F.
FunctionName:
        CALL VarName
        LD A,C
        AND 0C0h
        JR Z,FunctionNameKey
        LD A,B
        CP 63
        JR NC,FunctionNameKey
        INC B                   ; the $ or % is part of the name
FunctionNameKey:
        LD A,B
        OR 0C0h
        LD C,A
        DEC HL
        LD A,(HL)
        INC HL
        SUB '$'
        LD A,0
        RET NZ
        INC A
        RET

; OperandFn: FNname[(arguments)]: the arguments are worked out, then
; exchanged with the values of the parameters for the function's
; expression, and exchanged back behind it.
OperandFn:
        CALL NeedLetter
        CALL FunctionName
        PUSH AF                 ; the result's type
        PUSH HL
        CALL FindVariable
        JP NZ,UndefinedFunction
        LD E,(HL)
        INC HL
        LD D,(HL)               ; DE = the DEF's text behind the name
        POP HL
        LD B,0                  ; the arguments
        RST 08h
        CP '('
        JR NZ,FnCall
FnArgument:
        INC HL
        PUSH DE
        PUSH BC
        CALL NumberExpression
        POP BC
        POP IX
        LD A,B
        CALL PushFac            ; the argument (A kept, BC not)
        LD B,A
        PUSH IX
        POP DE
        INC B
        RST 08h
        CP ','
        JR Z,FnArgument
        LD A,')'
        CALL Expect
FnCall:
        PUSH HL                 ; the call's text
        PUSH BC                 ; the arguments' count
        PUSH DE                 ; the DEF
        CALL FnSwap
        POP HL
        PUSH HL
        RST 08h
        CP '('
        CALL Z,SkipParens
        LD A,'='
        CALL Expect
        CALL Eval
        POP DE
        POP BC
        PUSH BC
        PUSH DE
        CALL FnSwap             ; the parameters get their values back
        POP DE
        POP BC
        POP HL
        LD A,B
        OR A
        JR Z,FnDropped
FnDrop:
        POP DE
        POP DE
        POP DE
        DJNZ FnDrop
FnDropped:
        POP AF
        CP (IY+W_TYPE)
        RET Z
        JP TypeMismatch

; FnSwap: exchanges the values of the parameters of the DEF at DE with the
; B arguments its caller's caller pushed (the last on top, under the DEF,
; the count and the text). "Syntax error" when their counts differ.
; Clobbers AF, BC, DE, HL, IX.
FnSwap:
        LD HL,2
        ADD HL,SP
        LD A,B
        OR A
        JR Z,FnSwapFirst
        PUSH DE
        LD DE,6
FnSwapCount:
        ADD HL,DE
        DEC A
        JR NZ,FnSwapCount
        POP DE
FnSwapFirst:
        PUSH HL
        POP IX                  ; the first argument
        EX DE,HL
        RST 08h
        CP '('
        JR NZ,FnSwapNone
FnSwapParameter:
        LD A,B
        OR A
        JP Z,SyntaxError        ; more parameters than arguments
        INC HL
        PUSH BC
        PUSH IX
        CALL ForVariable        ; made by the DEF
        POP IX
        PUSH HL
        EX DE,HL
        LD B,5
FnSwapByte:
        LD A,(HL)
        LD C,(IX+0)
        LD (IX+0),A
        LD (HL),C
        INC HL
        INC IX
        DJNZ FnSwapByte
        LD DE,-11
        ADD IX,DE               ; the next argument, 6 bytes below
        POP HL
        POP BC
        DEC B
        RST 08h
        CP ','
        JR Z,FnSwapParameter
FnSwapNone:
        LD A,B
        OR A
        RET Z
        JP SyntaxError          ; more arguments than parameters
