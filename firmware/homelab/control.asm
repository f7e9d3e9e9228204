; BASIC's statements that steer the program: IF, ON, END, STOP, CONT,
; NEW, CLEAR, RUN, and AT, which steers the cursor. They keep the
; interpreter's rules (basic.asm). In the lower half of the ROM, where
; there is room.

; IF e THEN statements or line [ELSE statements or line]; IF e GOTO line.
; A false condition goes on behind this IF's ELSE on the line, or to the
; next line.
StIf:
        CALL NumberExpression
        RST 08h
        CP TK_GOTO
        JR Z,StIfGoto
        CP TK_THEN
        JP NZ,SyntaxError
        LD A,(IY+W_FAC+4)
        OR A
        JR Z,StIfFalse
StIfThen:
        INC HL
        RST 08h
        CP 20h
        JR NC,StIfStatement
        OR A
        JP NZ,StGoto            ; a line number
StIfStatement:
        JP ExecStatement
StIfGoto:
        LD A,(IY+W_FAC+4)
        OR A
        JR NZ,StIfThen
StIfFalse:
        LD B,0                  ; the IFs opened on the way
StIfScan:
        CALL ScanText
        OR A
        JP Z,EndOfLine
        CP TK_REM
        JP Z,EndOfLine
        CP TK_DATA
        JP Z,EndOfLine
        CP TK_IF
        JR Z,StIfInner
        CP TK_ELSE
        JR NZ,StIfScan
        DEC B
        INC B
        JR Z,StIfElse
        DEC B
        JR StIfScan
StIfInner:
        INC B
        JR StIfScan
StIfElse:
        DEC HL
        JR StIfThen

; ELSE met as a statement ends the THEN part: the rest of the line goes.
StElse:
StRem:
        JP EndOfLine

; ON e GOTO a, b, ... / ON e GOSUB a, b, ...: to the e-th line of the list;
; with no e-th line the program goes on behind the statement.
StOn:
        CALL ByteExpression     ; E = e, 0-255
        RST 08h
        LD C,A
        CP TK_GOTO
        JR Z,StOnList
        CP TK_GOSUB
        JP NZ,SyntaxError
StOnList:
        INC HL
        LD B,E
        INC B
StOnItem:
        DJNZ StOnSkip
        CALL SkipStatementEnd   ; no e-th line
        RST 10h                 ; NextStatement
StOnSkip:
        PUSH BC
        DEC B
        JR Z,StOnTarget
        CALL LineNumber
        POP BC
        CALL MoreItems
        JR StOnItem
StOnTarget:
        CALL LineTarget
        POP BC
        PUSH DE                 ; the line
StOnRest:
        RST 08h
        CP ','
        JR NZ,StOnGo
        INC HL
        PUSH BC
        CALL LineNumber
        POP BC
        JR StOnRest
StOnGo:
        POP DE
        LD A,C
        CP TK_GOSUB
        JP Z,StGosubLine
        EX DE,HL
        JP ExecLine

; SkipStatementEnd: HL = the end of the statement at HL (a colon, ELSE or
; the line's end, outside quotes and numbers). Clobbers AF.
SkipStatementEnd:
        CALL ScanText
        CALL StatementEnds
        JR NZ,SkipStatementEnd
        DEC HL                  ; back on the end
        RET

; StatementEnds: Z when A ends a statement (0, a colon, ELSE or ').
StatementEnds:
        OR A
        RET Z
        CP ':'
        RET Z
        CP TK_ELSE
        RET Z
        CP 27h
        RET

StEnd:
        JP BasicPrompt

; STOP and BREAK in a program: the message with the line; CONT goes on
; from there with the loops and subroutines as they were. Stopped: HL =
; where to go on, DE = the entry to go on at, BC = the message.
StStop:
        LD DE,NextStatement
        LD BC,StopText
        JR Stopped
ExecBreak:
        CALL BreakReleased
        LD DE,ExecStatement
        LD BC,BreakText2
Stopped:
        LD A,(IY+W_LINE+1)
        OR A
        JR Z,StoppedDirect
        EX DE,HL
        PUSH HL                 ; CONT's words, last first: the entry,
        LD HL,2
        ADD HL,SP
        PUSH HL                 ; the stack as it was,
        CALL RunningLine
        PUSH HL                 ; the line,
        PUSH DE                 ; the text
        LD HL,0
        ADD HL,SP
        LD DE,(WORKSP)
        LD E,WS_LOW+P_CONT
        PUSH BC
        LD BC,8
        LDIR
        POP HL                  ; the message
        POP AF
        POP AF
        POP AF
        POP AF
        JP BasicMessage
StoppedDirect:
        LD H,B
        LD L,C
        JP BasicError

StCont:
        LD HL,(WORKSP)
        LD L,WS_LOW+P_CONT
        LD SP,HL                ; CONT's four words, taken by POP
        POP HL                  ; the text
        POP BC                  ; the line
        LD A,H
        OR L
        JP Z,CannotContinue     ; (the error resets the stack)
        LD (IY+W_LINE),C
        LD (IY+W_LINE+1),B
        EXX
        POP HL                  ; the stopped program's stack
        POP DE                  ; the entry
        LD SP,HL
        PUSH DE
        EXX
        RET                     ; to the entry, HL = the text

; ForgetCont: CONT can no longer go on. Keeps every register but F.
ForgetCont:
        PUSH IX
        CALL ContAddress
        LD (IX+0),0
        LD (IX+1),0
        POP IX
        RET

; ContAddress: IX = CONT's place in the page block. Keeps every register
; but IX.
ContAddress:
        PUSH HL
        LD HL,(WORKSP)
        LD L,WS_LOW+P_CONT
        PUSH HL
        POP IX
        POP HL
        RET

StNew:
        CALL NewProgram
        JP BasicPrompt

; CLEAR [...]: no variables, arrays or strings; the functions stay known.
; What follows CLEAR (the string space other dialects set aside) counts for
; nothing: the heap takes what memory there is.
StClear:
        CALL SkipStatementEnd
        PUSH HL
        CALL ClearVariables
        CALL RunningLine
        PUSH HL
        CALL DefineAll          ; the functions stay known
        POP HL
        LD (IY+W_LINE),L
        LD (IY+W_LINE+1),H
        POP HL
        RST 10h                 ; NextStatement

; RUN [n]: clears the variables and runs from the first line, or from n.
StRun:
        RST 08h
        CALL StatementEnds
        JP Z,BasicRun
        CALL LineNumber
        LD SP,(WORKSP)
        PUSH DE
        CALL ClearVariables
        CALL DefineAll
        POP DE
        CALL FindLine
        JP NZ,UndefinedLine
        JP ExecLine

; AT row, column: the cursor (and the print column) there.
StAt:
        CALL ByteExpression     ; the row
        PUSH DE
        CALL CommaByte          ; the column
        LD (IY+W_COLUMN),E
        EX (SP),HL
        CALL HideCursorKeepHL
        LD H,L
        LD L,0
        SRL H
        RR L
        SRL H
        RR L                    ; HL = row * 64
        LD A,H
        AND 07h
        LD H,A
        LD A,(STEP)
        DEC A
        JR Z,StAtColumn
        SLA E
StAtColumn:
        LD A,E
        AND ROW_BYTES-1
        OR L
        LD L,A
        LD DE,VIDEO
        ADD HL,DE
        LD (CURSOR),HL
        POP HL
        RST 10h                 ; NextStatement
