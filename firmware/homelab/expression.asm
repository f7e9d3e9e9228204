; BASIC's expressions, numbers, errors and keyword tables (see basic.asm).
; Precedence, lowest first: OR; AND; NOT; comparisons (= <> < > <= >=,
; -1 for true, 0 for false); + -; * / MOD; unary minus; numbers, variables,
; #(i), parentheses and the functions ABS PEEK RND USR KEY. A result
; outside -32768..32767 is "Overflow", as is a number typed outside it.

; ---------------------------------------------------------------- expressions

; Expression: DE = the value of the expression at HL; HL behind it.
; Clobbers AF, BC.
Expression:
        CALL AndExpression
ExprOr:
        CALL SkipSpaces
        CP TK_OR
        RET NZ
        INC HL
        PUSH DE
        CALL AndExpression
        POP BC
        LD A,D
        OR B
        LD D,A
        LD A,E
        OR C
        LD E,A
        JR ExprOr

AndExpression:
        CALL NotExpression
ExprAnd:
        CALL SkipSpaces
        CP TK_AND
        RET NZ
        INC HL
        PUSH DE
        CALL NotExpression
        POP BC
        LD A,D
        AND B
        LD D,A
        LD A,E
        AND C
        LD E,A
        JR ExprAnd

NotExpression:
        CALL SkipSpaces
        CP TK_NOT
        JR NZ,Comparison
        INC HL
        CALL NotExpression
        LD A,D
        CPL
        LD D,A
        LD A,E
        CPL
        LD E,A
        RET

; Comparison: a sum, or two compared (numbers or strings): -1 when true,
; 0 when false.
Comparison:
        CALL IsStringStart
        JP C,StringComparison
        CALL Sum
        CALL SkipSpaces
        CALL CompareOperator
        LD A,B
        OR A
        RET Z
        PUSH BC
        PUSH DE
        CALL Sum
        EX (SP),HL              ; HL = the left, DE = the right
        CALL CompareSigned
        LD C,1                  ; less
        JR C,CompareResult
        LD C,4                  ; greater
        PUSH HL
        OR A
        SBC HL,DE
        POP HL
        JR NZ,CompareResult
        LD C,2                  ; equal
CompareResult:
        POP HL                  ; the text
        POP AF                  ; A = the operator's bits
        AND C
        LD DE,0
        RET Z
        DEC DE
        RET

; CompareOperator: B = the comparison operator at HL as bits (0: <, 1: =,
; 2: >; none: 0), HL behind it. Clobbers AF, C.
CompareOperator:
        LD B,0
CompareOperatorNext:
        LD A,(HL)
        LD C,1
        CP '<'
        JR Z,CompareBit
        LD C,2
        CP '='
        JR Z,CompareBit
        LD C,4
        CP '>'
        RET NZ
CompareBit:
        LD A,B
        OR C
        LD B,A
        INC HL
        JR CompareOperatorNext

Sum:
        CALL Term
SumNext:
        CALL SkipSpaces
        CP '+'
        JR Z,SumAdd
        CP '-'
        RET NZ
        INC HL
        PUSH DE
        CALL Term
        EX (SP),HL
        OR A
        SBC HL,DE
SumResult:
        JP PE,Overflow
        EX DE,HL
        POP HL
        JR SumNext
SumAdd:
        INC HL
        PUSH DE
        CALL Term
        EX (SP),HL
        OR A
        ADC HL,DE
        JR SumResult

Term:
        CALL Unary
TermNext:
        CALL SkipSpaces
        CP '*'
        JR Z,TermMultiply
        CP '/'
        JR Z,TermDivide
        CP TK_MOD
        RET NZ
        INC HL
        PUSH DE
        CALL Unary
        EX (SP),HL
        CALL Divide
        EX DE,HL                ; the remainder
        POP HL
        JR TermNext
TermMultiply:
        INC HL
        PUSH DE
        CALL Unary
        EX (SP),HL
        CALL MultiplySigned
        POP HL
        JR TermNext
TermDivide:
        INC HL
        PUSH DE
        CALL Unary
        EX (SP),HL
        LD A,D                  ; -32768 / -1 is the one quotient that overflows
        AND E
        INC A
        JR NZ,TermQuotient
        LD A,H
        CP 80h
        JR NZ,TermQuotient
        LD A,L
        OR A
        JP Z,Overflow
TermQuotient:
        CALL Divide             ; DE = the quotient
        POP HL
        JR TermNext

Unary:
        CALL SkipSpaces
        CP '-'
        JR Z,UnaryMinus
        CP '+'
        JR NZ,Factor
        INC HL
        JR Unary
UnaryMinus:
        INC HL
        CALL SkipSpaces
        CALL IsNumber
        JR NC,UnaryNegate
        CALL IsHex
        JR Z,UnaryNegate
        CALL ParseNumber        ; a negative number: -32768 is one
        LD A,D
        CP 80h
        JR C,Negate
        JP NZ,Overflow
        LD A,E
        OR A
        JP NZ,Overflow
        JR Negate
UnaryNegate:
        CALL Unary
; NegateChecked: DE = -DE, "Overflow" for -32768. Clobbers AF.
NegateChecked:
        LD A,D
        CP 80h
        JR NZ,Negate
        LD A,E
        OR A
        JP Z,Overflow
; Negate: DE = -DE (-32768 stays). Clobbers AF.
Negate:
        XOR A
        SUB E
        LD E,A
        SBC A,A
        SUB D
        LD D,A
        RET

Factor:
        CALL SkipSpaces
        CALL IsNumber
        JR C,FactorNumber
        CALL IsLetter
        JR C,FactorVariable
        CP '#'
        JR Z,FactorVariable
        CP '('
        JR Z,Parenthesised
        CP TK_STATEMENTS_END
        JR C,FactorBad
        CP TK_FUNCTIONS_END
        JR NC,FactorBad
        INC HL
        SUB TK_STATEMENTS_END
        LD DE,FunctionTable
        JP JumpVia              ; to the function, HL behind its name
FactorBad:
        JP SyntaxError
FactorNumber:
        CALL IsHex
        JP Z,ParseNumber        ; any 16 bits
        CALL ParseNumber
        BIT 7,D
        RET Z
        JP Overflow

; IsHex: Z when the number at HL is a stored hexadecimal one. Clobbers F.
IsHex:
        PUSH AF
        LD A,(HL)
        CP 20h
        JR NC,IsHexNot
        PUSH HL
        INC HL
        INC HL
        INC HL
        LD A,(HL)
        POP HL
        CP '&'
        JR IsHexDone
IsHexNot:
        OR A                    ; NZ: A is at least 20h
IsHexDone:
        EX (SP),HL
        LD A,H
        EX (SP),HL
        INC SP
        INC SP
        RET
FactorVariable:
        CALL VariableAddress
        EX DE,HL
        LD A,(HL)
        INC HL
        LD H,(HL)
        LD L,A
        EX DE,HL
        RET

; Parenthesised: DE = the value of (expression) at HL.
Parenthesised:
        CALL OpenParen
        CALL Expression
        JP CloseParen

; OpenParen: skips a "(" or fails with "Syntax error". Clobbers AF.
OpenParen:
        CALL SkipSpaces
        CP '('
        JP NZ,SyntaxError
        INC HL
        RET

; CloseParen: skips a ")" or fails with "Syntax error". Clobbers AF.
CloseParen:
        CALL SkipSpaces
        CP ')'
        JP NZ,SyntaxError
        INC HL
        RET

FnAbs:
        CALL Parenthesised
        BIT 7,D
        RET Z
        JP NegateChecked

FnPeek:
        CALL Parenthesised
        LD A,(DE)
        LD E,A
        LD D,0
        RET

; RND(n): 1..n from a 16-bit linear congruential sequence; RND(0) a
; number from 0 to 32767; RND(-n) starts the sequence again from n (and
; gives 0), so that it can be repeated. RUN seeds it from the frames spent
; waiting for keys since power-on.
FnRnd:
        CALL Parenthesised
        BIT 7,D
        JR Z,FnRndNext
        LD (IY+W_SEED),E
        LD (IY+W_SEED+1),D
        LD DE,0
        RET
FnRndNext:
        PUSH HL
        PUSH DE
        LD L,(IY+W_SEED)
        LD H,(IY+W_SEED+1)
        LD DE,25173
        CALL Multiply
        LD DE,13849
        ADD HL,DE
        LD (IY+W_SEED),L
        LD (IY+W_SEED+1),H
        LD A,H                  ; the better bits first
        LD H,L
        LD L,A
        RES 7,H
        POP DE
        LD A,D
        OR E
        JR Z,RndRaw
        CALL Divide             ; HL = the remainder
        INC HL
RndRaw:
        EX DE,HL
        POP HL
        RET

FnUsr:
        CALL Parenthesised
        PUSH HL
        LD HL,FnUsrBack
        PUSH HL
        EX DE,HL
        JP (HL)                 ; the routine returns its value in HL
FnUsrBack:
        LD IY,(WORKSP)
        EX DE,HL
        POP HL
        RET

FnKey:
        CALL KeyHeld
        LD E,A
        LD D,0
        RET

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

; MultiplySigned: DE = HL * DE, "Overflow" when the product leaves
; -32768..32767. Clobbers AF, BC, HL.
MultiplySigned:
        LD A,H
        XOR D
        PUSH AF                 ; the product's sign
        BIT 7,H
        JR Z,MultiplyLeft
        EX DE,HL
        CALL Negate
        EX DE,HL
MultiplyLeft:
        BIT 7,D
        CALL NZ,Negate
        CALL Multiply           ; DE:HL = the product of the magnitudes
        LD A,D
        OR E
        JP NZ,Overflow
        EX DE,HL
        POP AF
        JP M,MultiplyMinus
        BIT 7,D
        RET Z
        JP Overflow
MultiplyMinus:
        LD A,D
        CP 80h
        JP C,Negate
        JP NZ,Overflow
        LD A,E
        OR A
        JP NZ,Overflow
        JP Negate

; Multiply: DE:HL = HL * DE, unsigned (HL alone: the low 16 bits).
; Clobbers AF, BC.
Multiply:
        LD B,H
        LD C,L
        LD HL,0
        LD A,16
MultiplyBit:
        ADD HL,HL
        RL E
        RL D
        JR NC,MultiplyNext
        ADD HL,BC
        JR NC,MultiplyNext
        INC DE
MultiplyNext:
        DEC A
        JR NZ,MultiplyBit
        RET

; Divide: DE = HL / DE truncated toward zero, HL = the remainder with the
; sign of the dividend; "Division by zero" for DE = 0. Clobbers AF, BC.
Divide:
        LD A,D
        OR E
        JR Z,DivideByZero
        LD A,H
        OR A
        PUSH AF                 ; the dividend's sign
        XOR D
        PUSH AF                 ; the quotient's sign
        BIT 7,H
        JR Z,DividePlus
        EX DE,HL
        CALL Negate
        EX DE,HL
DividePlus:
        BIT 7,D
        CALL NZ,Negate
        ; Unsigned HL / DE: quotient in BC... by shifting HL into A:C.
        LD B,D
        LD C,E                  ; BC = the divisor
        EX DE,HL                ; DE = the dividend
        LD HL,0                 ; the remainder
        LD A,16
DivideBit:
        SLA E
        RL D
        ADC HL,HL
        SBC HL,BC
        JR NC,DivideFits
        ADD HL,BC
        DEC A
        JR NZ,DivideBit
        JR DivideSigns
DivideFits:
        INC E
        DEC A
        JR NZ,DivideBit
DivideSigns:
        POP AF
        CALL M,Negate           ; the quotient in DE
        POP AF
        RET P
        EX DE,HL
        CALL Negate
        EX DE,HL
        RET
DivideByZero:
DivisionByZero:
        LD HL,DivisionText
        JP BasicError

; ---------------------------------------------------------------- numbers

; ParseNumber: DE = the number at HL, stored (tokens.asm) or as digits,
; 0FFFFh for any above 65534; HL behind it; C set when there is none.
; Clobbers AF.
ParseNumber:
        LD A,(HL)
        CP 20h
        JR NC,ParseDecimal
        OR A
        SCF
        RET Z
        INC HL
        LD E,(HL)
        INC HL
        LD D,(HL)
        INC HL
        ADD A,L                 ; past the digits as typed
        LD L,A
        RET NC
        INC H
        OR A
        RET
ParseDecimal:
        CALL IsDigit
        CCF
        RET C
        LD DE,0
ParseDigit:
        LD A,(HL)
        SUB '0'
        CP 10
        RET NC
        PUSH HL
        LD H,D
        LD L,E
        ADD HL,HL
        JR C,ParseBig
        ADD HL,HL
        JR C,ParseBig
        ADD HL,DE
        JR C,ParseBig
        ADD HL,HL               ; * 10
        JR C,ParseBig
        LD E,A
        LD D,0
        ADD HL,DE
        JR C,ParseBig
        EX DE,HL
        POP HL
        INC HL
        JR ParseDigit
ParseBig:
        POP HL
        LD DE,0FFFFh
ParseBigSkip:
        INC HL
        LD A,(HL)
        CALL IsDigit
        JR C,ParseBigSkip
        OR A
        RET

; ParseSigned: a number in -32768..32767 at HL, with an optional minus
; sign: DE, HL behind it; C when there is none or it is out of range.
; Clobbers AF.
ParseSigned:
        CP '-'
        JR Z,ParseMinus
        CALL ParseNumber
        RET C
        LD A,D
        RLA
        RET
ParseMinus:
        INC HL
        CALL ParseNumber
        RET C
        LD A,D
        CP 80h
        JR C,ParseNegate
        SCF
        RET NZ
        LD A,E
        CP 1
        CCF
        RET C
ParseNegate:
        CALL Negate
        OR A
        RET

; IsNumber: C set when A starts a number: a stored one's count or a digit.
IsNumber:
        CP 20h
        JR NC,IsDigit
        CP 1
        CCF
        RET

; IsDigit: C set when A is a decimal digit.
IsDigit:
        CP '0'
        CCF
        RET NC
        CP '9'+1
        RET

; IsLetter: C set when A is a capital letter.
IsLetter:
        CP 'A'
        CCF
        RET NC
        CP 'Z'+1
        RET

; SkipSpaces: moves HL past blanks. Out: A = the character there.
SkipSpaces:
        LD A,(HL)
        CP ' '
        RET NZ
        INC HL
        JR SkipSpaces

; PrintValue: prints DE as PRINT shows numbers: a blank or the minus sign,
; the digits, a blank. Clobbers AF, BC, DE.
PrintValue:
        BIT 7,D
        CALL Z,PrintBlank
        CALL PrintNumber
        JP PrintBlank

; PrintNumber: prints DE as a signed decimal number (-32768 too).
; Clobbers AF, BC, DE.
PrintNumber:
        PUSH HL
        BIT 7,D
        JR Z,PrintUnsigned
        LD A,'-'
        CALL Output
        CALL Negate             ; 8000h stays, and is printed unsigned
PrintUnsigned:
        EX DE,HL
        LD DE,Powers
        LD C,0                  ; nonzero once a digit was printed
PrintPower:
        LD A,(DE)
        LD B,A
        INC DE
        LD A,(DE)
        INC DE
        PUSH DE
        LD D,A
        LD E,B                  ; DE = the power of ten
        LD B,'0'
PrintCount:
        OR A
        SBC HL,DE
        JR C,PrintDecimal
        INC B
        JR PrintCount
PrintDecimal:
        ADD HL,DE
        LD A,E
        DEC A
        JR Z,PrintShow          ; the units always show
        LD A,B
        CP '0'
        JR NZ,PrintShow
        LD A,C
        OR A
        JR Z,PrintSkip
PrintShow:
        LD A,B
        CALL Output
        INC C
PrintSkip:
        POP DE
        LD A,E
        CP LOW (Powers+10)
        JR NZ,PrintPower
        POP HL
        RET
Powers:
        DEFW 10000, 1000, 100, 10, 1

; ---------------------------------------------------------------- errors

SyntaxError:
        LD HL,SyntaxText
        JR BasicError
Overflow:
        LD HL,OverflowText
        JR BasicError
StringTooLong:
        LD HL,LongText
        JR BasicError
OutOfStringSpace:
        LD HL,StringSpaceText
        JR BasicError
BasicBadArgument:
        LD HL,ArgumentText
        JR BasicError
OutOfData:
        LD HL,DataText
        JR BasicError
CannotContinue:
        LD HL,ContText
        JR BasicError
BadLineNumber:
        LD HL,LineNumberText
        JR BasicError
OutOfMemory:
        LD HL,MemoryText
        JR BasicError
UndefinedLine:
        LD HL,LineText
        JR BasicError
BreakStop:
        CALL BreakReleased
        LD HL,BreakText2
; BasicError: prints the message at HL, with " in " and the line's number
; while a program runs, and returns to the prompt.
BasicError:
        LD SP,(WORKSP)
        CALL ForgetCont
BasicMessage:
        LD (IY+W_PCOUNT),0      ; what PRINT held back is dropped
        LD DE,PutChar
        LD (OUTVEC),DE
        CALL FreshLine
        CALL PrintString
        LD L,(IY+W_LINE)
        LD H,(IY+W_LINE+1)
        LD A,H
        OR L
        JR Z,BasicErrorEnd
        PUSH HL
        LD HL,InText
        CALL PrintString
        POP HL
        LD E,(HL)
        INC HL
        LD D,(HL)
        CALL PrintNumber
BasicErrorEnd:
        CALL PrintCR
        JP BasicPromptHere

; ---------------------------------------------------------------- tables

; The handlers of the statements and functions, in the order of their
; tokens (tokens.asm's Keywords).
StatementTable:
        DEFW StPrint, StInput, StIf, StGoto, StGosub, StReturn, StFor, StNext
        DEFW StEnd, StStop, StRem, StLet, StNew, StClear, StRun, StList
        DEFW StCls, StBeep, StPoke, StCall, StAt, StPlot, StUnplot, StMon
        DEFW StSave, StLoad, StData, StRead, StRestore, StOn, StCont, StElse
        DEFW StDim
        IF ($ - StatementTable) / 2 != TK_STATEMENTS_END - 80h
        .ERROR the statements and their tokens do not match
        ENDIF
FunctionTable:
        DEFW FnAbs, FnPeek, FnRnd, FnUsr, FnKey, FnLen, FnAsc, FnVal
        IF ($ - FunctionTable) / 2 != TK_FUNCTIONS_END - TK_STATEMENTS_END
        .ERROR the functions and their tokens do not match
        ENDIF

SyntaxText:
        DEFB "Syntax error", 0
MemoryText:
        DEFB "Out of memory", 0
LineText:
        DEFB "Undefined line", 0
DivisionText:
        DEFB "Division by zero", 0
ReturnText:
        DEFB "RETURN without GOSUB", 0
NextText:
        DEFB "NEXT without FOR", 0
ForText:
        DEFB "FOR without NEXT", 0
OverflowText:
        DEFB "Overflow", 0
LineNumberText:
        DEFB "Bad line number", 0
LongText:
        DEFB "String too long", 0
StringSpaceText:
        DEFB "Out of string space", 0
DataText:
        DEFB "Out of DATA", 0
ContText:
        DEFB "Cannot continue", 0
DimText:
        DEFB "Already dimensioned", 0
RedoText:
        DEFB "Redo from start", 0
ArgumentText:
        DEFB "Bad argument", 0
StopText:
        DEFB "Stop", 0
IndexText:
        DEFB "Bad index", 0
BreakText2:
        DEFB "Break", 0
InText:
        DEFB " in ", 0
