; BASIC's statements for listings: PRINT with strings, TAB and SPC; INPUT
; of several values; IF ... THEN ... ELSE; ON ... GOTO/GOSUB; DATA, READ,
; RESTORE; STOP and CONT. They keep the interpreter's rules (basic.asm):
; HL is the text pointer, a handler ends by jumping to NextStatement.

; PRINT gathers its output in a buffer and shows it once the statement has
; been carried out, so an error in it shows the message alone. Items:
; strings, numbers, TAB(n) (on to column n), SPC(n) (n blanks); a comma
; goes on to the next multiple of 8, a semicolon joins; either at the end
; keeps the line.
StPrint:
        LD (IY+W_PCOUNT),0
        LD DE,BufferOutput
        LD (OUTVEC),DE
        CALL SkipSpaces
        CALL PrintEnds
        JR Z,StPrintNewLine
StPrintItem:
        CP ','
        JR Z,StPrintComma
        CP ';'
        JR Z,StPrintJoin
        CP TK_TAB
        JR Z,StPrintTab
        CP TK_SPC
        JR Z,StPrintSpc
        CALL IsStringStart
        JR NC,StPrintValue
        CALL StringExpression
        PUSH BC
        CALL SkipSpaces
        CALL CompareOperator    ; a comparison of strings is a number
        LD A,B
        POP BC
        OR A
        JR NZ,StPrintCompared
        CALL AccDrop
        INC C
        JR StPrintCount
StPrintChar:
        LD A,(DE)
        INC DE
        CALL Output
StPrintCount:
        DEC C
        JR NZ,StPrintChar
        JR StPrintAfter
StPrintCompared:
        CALL StringCompareWith
        JR StPrintNumber
StPrintValue:
        CALL Expression
StPrintNumber:
        CALL PrintValue
StPrintAfter:
        CALL SkipSpaces
        CALL PrintEnds
        JR Z,StPrintNewLine
        CP ','
        JR Z,StPrintComma
        CP ';'
        JP NZ,SyntaxError
        JR StPrintJoin
StPrintComma:
        LD A,CH_TAB
        CALL Output
StPrintJoin:
        INC HL
        CALL SkipSpaces
        CALL PrintEnds
        JR Z,StPrintDone        ; a separator at the end: no new line
        JR StPrintItem
StPrintTab:
        CALL PrintArgument
        CALL OutputColumn
        LD B,A
        LD A,E
        SUB B
        JR C,StPrintAfter       ; past it already
        LD E,A
StPrintBlanks:
        LD B,E
        INC B
        JR StPrintBlankCount
StPrintBlank:
        CALL PrintBlank
StPrintBlankCount:
        DJNZ StPrintBlank
        JR StPrintAfter
StPrintSpc:
        CALL PrintArgument
        JR StPrintBlanks
StPrintNewLine:
        CALL PrintCR
StPrintDone:
        CALL FlushOutput
        JP NextStatement

; PrintArgument: E = the (n) behind TAB or SPC, 0-255.
PrintArgument:
        INC HL
        CALL Parenthesised
        JP ByteArgument

; PrintEnds: Z when A ends a statement (0, a colon or ELSE).
PrintEnds:
        OR A
        RET Z
        CP ':'
        RET Z
        CP TK_ELSE
        RET

; OutputColumn: A = the column the next character goes to, counting what
; PRINT holds back. Keeps HL. Clobbers F, BC, D.
OutputColumn:
        PUSH HL
        LD A,(STEP)
        CP 2
        LD A,(CURSOR)
        AND ROW_BYTES-1
        LD D,ROW_BYTES
        JR NZ,OutputColumnWide
        SRL A
        LD D,ROW_BYTES/2
OutputColumnWide:
        LD C,A
        LD B,(IY+W_PCOUNT)
        CALL BufferBase
        INC B
        JR OutputColumnNext
OutputColumnByte:
        LD A,(HL)
        INC HL
        CP CH_CR
        JR Z,OutputColumnCR
        INC C
        CP CH_TAB
        JR NZ,OutputColumnWrap
        LD A,C
        ADD A,7
        AND 0F8h
        LD C,A
OutputColumnWrap:
        LD A,C
        CP D
        JR C,OutputColumnNext
        SUB D
        LD C,A
        JR OutputColumnNext
OutputColumnCR:
        LD C,0
OutputColumnNext:
        DJNZ OutputColumnByte
        LD A,C
        POP HL
        RET

; INPUT ["prompt";] v [, v ...]: shows the prompt (if any) and "? ", and
; takes the values typed, separated by commas (a string may be quoted); when
; they do not fit the variables, "Redo from start" and the question again.
; Nothing is stored until the whole line fits.
StInput:
        CALL SkipSpaces
        LD DE,0                 ; no prompt
        CP '"'
        JR NZ,StInputList
        INC HL
        LD D,H
        LD E,L
StInputQuote:
        LD A,(HL)
        OR A
        JP Z,SyntaxError
        INC HL
        CP '"'
        JR NZ,StInputQuote
        CALL SkipSpaces
        CP ';'
        JR Z,StInputSemi
        CP ','
        JP NZ,SyntaxError
StInputSemi:
        INC HL
StInputList:
        PUSH DE                 ; the prompt
        PUSH HL                 ; the variables
StInputAsk:
        POP HL
        POP DE
        PUSH DE
        PUSH HL
        LD A,D
        OR E
        JR Z,StInputMark
        EX DE,HL
StInputPrompt:
        LD A,(HL)
        INC HL
        CP '"'
        JR Z,StInputMark
        CALL Output
        JR StInputPrompt
StInputMark:
        LD A,'?'
        CALL Output
        CALL PrintBlank
        CALL ReadLine
        JP C,BreakStop
        LD (IY+W_T4),0          ; the first pass checks, the second stores
StInputPass:
        LD HL,(WORKSP)
        LD (IY+W_T3),L          ; the typed line
        LD (IY+W_T3+1),H
        POP HL
        PUSH HL
StInputItem:
        CALL SkipSpaces
        CALL IsStringVariable
        JR C,StInputString
        CALL VariableAddress
        PUSH HL
        PUSH DE
        CALL InputText
        CALL ParseSigned
        POP BC                  ; the variable
        JR C,StInputRedo
        BIT 0,(IY+W_T4)
        JR Z,StInputNext
        LD A,E
        LD (BC),A
        INC BC
        LD A,D
        LD (BC),A
        JR StInputNext
StInputString:
        CALL StringVariable
        PUSH HL
        PUSH DE
        CALL InputText
        CALL DataString
        BIT 0,(IY+W_T4)
        JR Z,StInputStringNext
        EX (SP),HL              ; HL = the descriptor, the typed text saved
        CALL StringStore
        POP HL
        PUSH HL
StInputStringNext:
        POP BC
StInputNext:
        CALL SkipSpaces         ; in the typed line
        LD (IY+W_T3),L
        LD (IY+W_T3+1),H
        POP HL                  ; the variables
        CALL SkipSpaces
        CP ','
        JR NZ,StInputEnd
        INC HL
        PUSH HL
        LD L,(IY+W_T3)
        LD H,(IY+W_T3+1)
        LD A,(HL)
        POP HL
        CP ','                  ; another value must follow
        JR NZ,StInputRedoList
        INC (IY+W_T3)
        JR NZ,StInputItem
        INC (IY+W_T3+1)
        JR StInputItem
StInputEnd:
        PUSH HL
        LD L,(IY+W_T3)
        LD H,(IY+W_T3+1)
        LD A,(HL)
        POP HL
        OR A                    ; nothing may be left over
        JR NZ,StInputRedoList
        BIT 0,(IY+W_T4)
        JR NZ,StInputDone
        INC (IY+W_T4)
        JP StInputPass
StInputDone:
        POP DE                  ; the list's start
        POP DE                  ; the prompt
        JP NextStatement
StInputRedo:
        POP HL                  ; the place in the list
StInputRedoList:
        LD HL,RedoText
        CALL PrintString
        CALL PrintCR
        JP StInputAsk

; InputText: HL = the typed line where the next value starts. Keeps DE.
InputText:
        LD L,(IY+W_T3)
        LD H,(IY+W_T3+1)
        JP SkipSpaces

; IF e THEN statements or line [ELSE statements or line]; IF e GOTO line.
; A false condition goes on behind this IF's ELSE on the line, or to the
; next line.
StIf:
        CALL Expression
        LD A,D
        OR E
        JR Z,StIfFalse
        CALL SkipSpaces
        CP TK_GOTO
        JR Z,StIfGoto
        CP TK_THEN
        JP NZ,SyntaxError
StIfThen:
        INC HL
        CALL SkipSpaces
        CALL IsNumber
        JP C,StGoto
        JP ExecStatement
StIfGoto:
        INC HL
        JP StGoto
StIfFalse:
        LD B,0                  ; the IFs opened on the way
StIfScan:
        CALL ScanText
        OR A
        JP Z,EndOfLine
        CP TK_REM
        JP Z,EndOfLine
        CP TK_IF
        JR Z,StIfInner
        CP TK_ELSE
        JR Z,StIfElse
        JR StIfScan
StIfInner:
        INC B
        JR StIfScan
StIfElse:
        DEC B
        INC B
        JR Z,StIfThenElse
        DEC B
        JR StIfScan
StIfThenElse:
        DEC HL
        JR StIfThen

; ELSE met as a statement ends the THEN part: the rest of the line goes.
StElse:
        JP EndOfLine

; ON e GOTO a, b, ... / ON e GOSUB a, b, ...: to the e-th line of the list;
; with no e-th line the program goes on behind the statement.
StOn:
        CALL Expression
        PUSH DE
        CALL SkipSpaces
        LD C,A
        CP TK_GOTO
        JR Z,StOnList
        CP TK_GOSUB
        JP NZ,SyntaxError
StOnList:
        INC HL
        POP DE
        LD A,D
        OR A
        JR NZ,StOnNone
        OR E
        JR Z,StOnNone
        LD B,E
StOnItem:
        PUSH BC
        CALL Expression
        POP BC
        DJNZ StOnSkip
        PUSH DE                 ; the line
StOnRest:
        CALL SkipSpaces
        CP ','
        JR NZ,StOnGo
        INC HL
        PUSH BC
        CALL Expression
        POP BC
        JR StOnRest
StOnGo:
        POP DE
        LD A,C
        CP TK_GOSUB
        JP Z,StGosubTo
        JP StGotoTo
StOnSkip:
        CALL SkipSpaces
        CP ','
        JP NZ,NextStatement
        INC HL
        JR StOnItem
StOnNone:
        CALL SkipSpaces
        CALL PrintEnds
        JP Z,NextStatement
        CALL Expression
        CALL SkipSpaces
        CP ','
        JP NZ,NextStatement
        INC HL
        JR StOnNone

; DATA holds items for READ and does nothing when run.
StData:
        LD C,0                  ; 1 inside quotes
StDataNext:
        LD A,(HL)
        OR A
        JP Z,NextStatement
        CP '"'
        JR NZ,StDataColon
        INC C
StDataColon:
        CP ':'
        JR NZ,StDataSkip
        BIT 0,C
        JP Z,NextStatement
StDataSkip:
        INC HL
        JR StDataNext

; READ v [, v ...]: the next items of the DATA statements, in the
; program's order; "Out of DATA" behind the last.
StRead:
        CALL SkipSpaces
        PUSH HL
        CALL DataNext           ; HL = the item, IX = the heap's header
        EX (SP),HL
        LD A,(HL)
        CALL IsStringVariable
        JR C,StReadString
        CALL VariableAddress
        EX (SP),HL
        PUSH DE
        CALL DataNumber
        CALL DataAfter
        POP HL
        LD (HL),E
        INC HL
        LD (HL),D
        POP HL
        JR StReadMore
StReadString:
        CALL StringVariable
        EX (SP),HL
        PUSH DE
        CALL DataString
        CALL DataAfter
        POP HL
        CALL StringStore
        POP HL
StReadMore:
        CALL SkipSpaces
        CP ','
        JP NZ,NextStatement
        INC HL
        JR StRead

; RESTORE [line]: READ starts again from the first DATA (of the line).
StRestore:
        CALL HeaderIX
        CALL SkipSpaces
        CALL PrintEnds
        JR Z,StRestoreStart
        CALL Expression
        PUSH HL
        CALL FindLine
        JP NZ,UndefinedLine
        LD (IX+H_DLINE),L
        LD (IX+H_DLINE+1),H
        INC HL
        INC HL
        INC HL
        LD (IX+H_DPTR),L
        LD (IX+H_DPTR+1),H
        RES 0,(IX+H_DMODE)
        POP HL
        JP NextStatement
StRestoreStart:
        LD (IX+H_DPTR),0
        LD (IX+H_DPTR+1),0
        JP NextStatement

; HeaderIX: IX = the string heap's header (H_...). Clobbers nothing else.
HeaderIX:
        PUSH HL
        LD L,(IY+W_HBASE)
        LD H,(IY+W_HBASE+1)
        PUSH HL
        POP IX
        POP HL
        RET

; DataNext: HL = the next DATA item (blanks skipped), IX = the heap's
; header. "Out of DATA" when there is none. Clobbers AF.
DataNext:
        CALL HeaderIX
        LD L,(IX+H_DPTR)
        LD H,(IX+H_DPTR+1)
        LD A,H
        OR L
        JR NZ,DataPlace
        LD HL,LINES
        JR DataLine
DataPlace:
        BIT 0,(IX+H_DMODE)
        JP NZ,SkipSpaces        ; inside a DATA: the next item is here
DataSearch:
        CALL ScanText
        OR A
        JR Z,DataNextLine
        CP TK_DATA
        JR Z,DataFound
        CP TK_REM
        JR Z,DataNextLine
        JR DataSearch
DataNextLine:
        LD L,(IX+H_DLINE)
        LD H,(IX+H_DLINE+1)
        CALL SkipLine
DataLine:
        CALL AtEnd
        JP Z,OutOfData
        LD (IX+H_DLINE),L
        LD (IX+H_DLINE+1),H
        INC HL
        INC HL
        INC HL
        JR DataSearch
DataFound:
        SET 0,(IX+H_DMODE)
        JP SkipSpaces

; DataAfter: behind an item at HL: a comma (the next item follows) or the
; DATA's end; keeps READ's place. "Syntax error" otherwise. Keeps BC, DE.
DataAfter:
        CALL HeaderIX
        CALL SkipSpaces
        CP ','
        JR Z,DataComma
        CALL PrintEnds
        JP NZ,SyntaxError
        RES 0,(IX+H_DMODE)
        JR DataSave
DataComma:
        INC HL
DataSave:
        LD (IX+H_DPTR),L
        LD (IX+H_DPTR+1),H
        RET

; DataNumber: DE = the number at HL as DATA and INPUT hold it: a sign and
; digits, or &H and up to four hexadecimal digits. "Syntax error" for none.
; Clobbers AF, BC.
DataNumber:
        CALL SkipSpaces
        CP '&'
        JR Z,DataHex
        CALL ParseSigned
        RET NC
        JP SyntaxError
DataHex:
        INC HL
        LD A,(HL)
        CP 'H'
        JP NZ,SyntaxError
        INC HL
        CALL ParseHex
        RET NC
        JP SyntaxError

; DataString: DE = a string item at HL and BC its length: the text
; between quotes, or up to a comma, colon or the end, without its trailing
; blanks. HL behind it. Clobbers AF.
DataString:
        CALL SkipSpaces
        CP '"'
        JP Z,QuotedText
        LD BC,0
        LD D,H
        LD E,L
DataStringNext:
        LD A,(HL)
        OR A
        JR Z,DataStringTrim
        CP ','
        JR Z,DataStringTrim
        CP ':'
        JR Z,DataStringTrim
        INC HL
        INC C
        JR DataStringNext
DataStringTrim:
        LD A,C
        OR A
        RET Z
        PUSH HL
        DEC HL
        LD A,(HL)
        POP HL
        CP ' '
        RET NZ
        DEC HL
        DEC C
        JR DataStringTrim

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
        LD A,(IY+W_LINE)
        OR (IY+W_LINE+1)
        JR Z,StoppedDirect
        CALL HeaderIX
        LD (IX+H_CONT),L
        LD (IX+H_CONT+1),H
        LD (IX+H_CENTRY),E
        LD (IX+H_CENTRY+1),D
        LD A,(IY+W_LINE)
        LD (IX+H_CLINE),A
        LD A,(IY+W_LINE+1)
        LD (IX+H_CLINE+1),A
        LD HL,0
        ADD HL,SP
        LD (IX+H_CSP),L
        LD (IX+H_CSP+1),H
        LD H,B
        LD L,C
        JP BasicMessage
StoppedDirect:
        LD H,B
        LD L,C
        JP BasicError

StCont:
        CALL HeaderIX
        LD L,(IX+H_CONT)
        LD H,(IX+H_CONT+1)
        LD A,H
        OR L
        JP Z,CannotContinue
        LD E,(IX+H_CENTRY)
        LD D,(IX+H_CENTRY+1)
        LD C,(IX+H_CSP)
        LD B,(IX+H_CSP+1)
        PUSH BC
        LD C,(IX+H_CLINE)
        LD B,(IX+H_CLINE+1)
        LD (IY+W_LINE),C
        LD (IY+W_LINE+1),B
        EX (SP),HL
        LD SP,HL                ; the stack of the stopped program
        EX DE,HL
        LD E,(IX+H_CONT)
        LD D,(IX+H_CONT+1)
        EX DE,HL                ; HL = the text, DE = the entry
        PUSH DE
        RET

; ForgetCont: CONT can no longer go on. Keeps every register but F.
ForgetCont:
        PUSH IX
        CALL HeaderIX
        LD (IX+H_CONT),0
        LD (IX+H_CONT+1),0
        POP IX
        RET
