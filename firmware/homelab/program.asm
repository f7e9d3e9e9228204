; BASIC's housekeeping of the program and its variables, the errors and
; their messages (basic.asm has the memory's plan).

; ---------------------------------------------------------------- program housekeeping

; NewProgram: empties the program and clears the variables.
NewProgram:
        LD HL,FORM_MARK
        LD (PROGRAM),HL
        LD HL,LINES
        LD (PROGEND),HL
        XOR A
        LD (HL),A
        INC HL
        LD (HL),A
; ClearVariables: no variables, arrays or strings; READ from the first
; DATA; OPTION BASE 0; CONT forgotten. Clobbers AF, BC, DE, HL.
ClearVariables:
        CALL CacheClear
        CALL VariablesStart
        LD (IY+W_ARYTAB),L
        LD (IY+W_ARYTAB+1),H
        LD (IY+W_STREND),L
        LD (IY+W_STREND+1),H
        CALL BufferBase
        EX DE,HL
        LD HL,(WORKSP)
        LD L,WS_LOW+P_FRETOP
        LD (HL),E               ; the heap is empty
        INC HL
        LD (HL),D
        INC HL
        LD B,P_SEED-P_DPTR      ; READ's place, OPTION BASE, CONT's place
ClearPage:
        LD (HL),0
        INC HL
        DJNZ ClearPage
        JP AccReset

; VariablesStart: HL = the variables' start, behind the program. Clobbers F.
VariablesStart:
        LD HL,(PROGEND)
        INC HL
        INC HL
        RET

; BytesToEnd: BC = the bytes from DE to the variables' start. Clobbers F,
; HL.
BytesToEnd:
        CALL VariablesStart
        OR A
        SBC HL,DE
        LD B,H
        LD C,L
        RET

; CheckVariables: after a warm start, keeps the variables when their
; pointers lie in order between the program and the buffers, clears them
; otherwise. Clobbers AF, BC, DE, HL.
CheckVariables:
        CALL CacheClear
        CALL VariablesStart
        EX DE,HL
        LD L,(IY+W_ARYTAB)
        LD H,(IY+W_ARYTAB+1)
        CALL CheckOrder
        LD L,(IY+W_STREND)
        LD H,(IY+W_STREND+1)
        CALL CheckOrder
        CALL HeapBottom
        CALL CheckOrder
        CALL BufferBase
        CALL CheckOrder
        CALL AccReset
        JP ForgetCont
CheckOrder:                     ; DE <= HL, else the variables are cleared
        OR A
        SBC HL,DE
        ADD HL,DE
        EX DE,HL
        RET NC
        POP HL
        JR ClearVariables

; ---------------------------------------------------------------- errors

; The errors: each CALLs Error with its message behind the call, keywords
; in it as their tokens.
SyntaxError:
        CALL Error
        DEFB "Syntax error", 0
Overflow:
        CALL Error
        DEFB "Overflow", 0
DivisionByZero:
        CALL Error
        DEFB "Division by zero", 0
TypeMismatch:
        CALL Error
        DEFB "Type mismatch", 0
StringTooLong:
        CALL Error
        DEFB "String too long", 0
LineTooLong:
        CALL Error
        DEFB "Line too long", 0
BasicBadArgument:
        CALL Error
        DEFB "Bad argument", 0
BadIndex:
        CALL Error
        DEFB "Bad index", 0
OutOfData:
        CALL Error
        DEFB "Out of ", TK_DATA, 0
CannotContinue:
        CALL Error
        DEFB "Cannot continue", 0
BadLineNumber:
        CALL Error
        DEFB "Bad line number", 0
OutOfMemory:
        CALL Error
        DEFB "Out of memory", 0
UndefinedLine:
        CALL Error
        DEFB "Undefined line", 0
UndefinedFunction:
        CALL Error
        DEFB "Undefined function", 0
AlreadyDimensioned:
        CALL Error
        DEFB "Already dimensioned", 0
ReturnWithoutGosub:
        CALL Error
        DEFB TK_RETURN, " without ", TK_GOSUB, 0
NextWithoutFor:
        CALL Error
        DEFB TK_NEXT, " without ", TK_FOR, 0
ForWithoutNext:
        CALL Error
        DEFB TK_FOR, " without ", TK_NEXT, 0
OutOfStringSpace:
        CALL Error
        DEFB "Out of string space", 0
Error:
        POP HL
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
        LD DE,PutChar
        LD (OUTVEC),DE
        CALL FreshLine
        CALL ListText           ; keywords in a message are tokens
        CALL RunningLine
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

RedoText:
        DEFB "Redo from start", 0
StopText:
        DEFB "Stop", 0
BreakText2:
        DEFB "Break", 0
InText:
        DEFB " in ", 0
