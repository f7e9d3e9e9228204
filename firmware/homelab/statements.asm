; BASIC's statements of input and output, data and arrays, and the
; machine's own: PRINT, INPUT, DATA, READ, RESTORE, DIM, OPTION BASE,
; RANDOMIZE, POKE, CALL, CLS, BEEP, AT, PLOT, UNPLOT, MON, SAVE, LOAD. They
; keep the interpreter's rules (basic.asm): HL is the text pointer, a
; handler ends by jumping to NextStatement.

; LIST, LIST a, LIST a-, LIST -b, LIST a-b.
StList:
        LD DE,0
        CALL ListArgument         ; C: no first number
        LD (IY+W_T1),E
        LD (IY+W_T1+1),D
        PUSH AF
        RST 08h
        CP '-'
        JR Z,StListRange
        POP AF
        JR NC,StListGo          ; LIST a: a is the last too
        LD DE,0FFFFh
        JR StListGo
StListRange:
        POP AF
        INC HL
        LD DE,0FFFFh
        CALL ListArgument
StListGo:
        PUSH HL                 ; the text
        PUSH DE                 ; the last
        LD E,(IY+W_T1)
        LD D,(IY+W_T1+1)
        CALL FindLine
StListLine:
        CALL BreakPressed
        JR Z,StListDone
        LD E,(HL)
        INC HL
        LD D,(HL)
        DEC HL
        LD A,D
        OR E
        JR Z,StListDone
        EX (SP),HL              ; HL = the last, the line kept
        PUSH HL
        OR A
        SBC HL,DE               ; carry when the line is past the last
        POP HL
        EX (SP),HL
        JR C,StListDone
        PUSH HL
        CALL PrintNumber
        CALL PrintBlank
        INC HL
        INC HL
        INC HL
        CALL ListText
        CALL PrintCR
        POP HL
        CALL SkipLine
        JR StListLine
StListDone:
        POP DE
        POP HL
        RST 10h                 ; NextStatement

; ListArgument: DE = the line number at HL as digits, if there is one (HL
; behind it, carry clear); DE kept and carry set otherwise.
ListArgument:
        RST 08h
        CP 20h
        CCF
        RET C                   ; no number
        OR A
        SCF
        RET Z
        CALL LineNumber
        OR A
        RET

; PRINT: numbers (a blank or "-" before them, a blank behind), strings,
; TAB(n) (on to print column n, counting from 0; nothing when past it),
; SPC(n) (n blanks); "," goes to the next column that is a multiple of 14
; (or to a new line from the last such column a row holds), ";" and
; nothing join; either separator at the end keeps the line. ? is PRINT.
StPrint:
        RST 08h
        CALL StatementEnds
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
        CALL Eval
        LD A,(IY+W_TYPE)
        OR A
        JR NZ,StPrintString
        PUSH HL
        CALL FpPrint
        CALL PrintBlank
        POP HL
        JR StPrintAfter
StPrintString:
        CALL StringDrop
        CALL StringValue
        CALL PrintText
StPrintAfter:
        RST 08h
        CALL StatementEnds
        JR Z,StPrintNewLine
        CP ','
        JR Z,StPrintComma
        CP ';'
        JR NZ,StPrintItem       ; no separator: as ";"
StPrintJoin:
        INC HL
        RST 08h
        CALL StatementEnds
        JP Z,NextStatement      ; a separator at the end: no new line
        JR StPrintItem
StPrintComma:
        CALL PrintZone
        JR StPrintJoin
StPrintTab:
        CALL PrintArgument
        LD A,E
        SUB (IY+W_COLUMN)
        JR C,StPrintAfter
        JR Z,StPrintAfter
        LD B,A
        CALL PrintBlanks
        JR StPrintAfter
StPrintSpc:
        CALL PrintArgument
        LD A,E
        OR A
        LD B,A
        CALL NZ,PrintBlanks
        JR StPrintAfter
StPrintNewLine:
        CALL PrintCR
        RST 10h                 ; NextStatement

; PrintArgument: E = the "(n)" behind TAB or SPC at HL, 0-255.
PrintArgument:
        INC HL
        CALL OpenParen
        CALL ByteExpression
        JP CloseParen

; PrintBlanks: outputs B blanks (B at least 1). Clobbers AF, B.
PrintBlanks:
        CALL PrintBlank
        DJNZ PrintBlanks
        RET

; PrintText: outputs the C characters at DE. Clobbers AF, C, DE.
PrintText:
        LD A,C
        OR A
        RET Z
PrintTextNext:
        LD A,(DE)
        RST 18h
        INC DE
        DEC C
        JR NZ,PrintTextNext
        RET

; PrintZone: on to the next print column that is a multiple of 14, or to
; a new line when that one is not on the row. Clobbers AF, BC.
PrintZone:
        LD A,(STEP)
        DEC A
        LD B,64
        JR Z,PrintZoneWidth
        LD B,32
PrintZoneWidth:
        LD A,(IY+W_COLUMN)
        CP B
        JP NC,PrintCR
        LD C,0
PrintZoneNext:
        LD A,C
        ADD A,14
        LD C,A
        CP (IY+W_COLUMN)
        JR C,PrintZoneNext
        JR Z,PrintZoneNext      ; C = the next zone
        CP B
        JP NC,PrintCR
        SUB (IY+W_COLUMN)
        LD B,A
        JR PrintBlanks

; INPUT ["prompt";] v [, v ...]: shows the prompt (if any) and "? ", and
; takes the values typed, separated by commas (a string may be quoted);
; when they do not fit the variables, "Redo from start" and the question
; again. Nothing is stored until the whole line fits; then the variables
; take their values in turn, so that INPUT I, A(I) takes A's index from the
; I just typed.
StInput:
        RST 08h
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
        RST 08h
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
StInputPrompt:
        LD A,(DE)
        INC DE
        CP '"'
        JR Z,StInputMark
        RST 18h
        JR StInputPrompt
StInputMark:
        LD A,'?'
        RST 18h
        CALL PrintBlank
        CALL ReadLine
        JP C,BreakStop
        POP HL
        PUSH HL
        LD DE,(WORKSP)
        CALL InputCheck
        PUSH AF
        CALL AccReset           ; the checked strings go
        POP AF
        JR NC,StInputStore
        LD HL,RedoText
        CALL PrintString
        CALL PrintCR
        JR StInputAsk
StInputStore:
        POP HL
        LD DE,(WORKSP)
StInputItem:
        PUSH DE                 ; the typed text
        CALL VarWrite
        EX (SP),HL              ; HL = the typed text, the variables kept
        PUSH DE
        PUSH AF
        EX DE,HL
        LD B,0
        CALL ReadItem           ; it fits: the check said so
        POP AF
        POP HL
        PUSH DE
        CALL Assign
        POP DE
        POP HL
        LD A,(DE)
        CP ','
        JR NZ,StInputNext
        INC DE
StInputNext:
        RST 08h
        CP ','
        JR NZ,StInputDone
        INC HL
        JR StInputItem
StInputDone:
        POP DE                  ; the prompt
        RST 10h                 ; NextStatement

; InputCheck: whether the typed text at DE holds values for the variables
; listed at HL, one of each one's type, separated by commas and nothing
; behind them: C set when not. Clobbers AF, BC, DE, HL, IX.
InputCheck:
        CALL NeedLetter
        PUSH DE
        CALL VarName
        POP DE
        RST 08h
        CP '('
        CALL Z,SkipParens
        CALL KeyType
        PUSH HL
        LD B,0
        CALL ReadItem
        POP HL
        RET C
        RST 08h
        CP ','
        JR NZ,InputCheckLast
        INC HL
        LD A,(DE)
        CP ','
        SCF
        RET NZ                  ; too few values
        INC DE
        JR InputCheck
InputCheckLast:
        LD A,(DE)
        OR A
        RET Z
        SCF                     ; too many
        RET

; SkipParens: HL behind the ")" that closes the "(" at HL. Keeps BC.
; Clobbers AF.
SkipParens:
        PUSH BC
        LD B,0
SkipParensNext:
        CALL ScanText
        OR A
        JP Z,SyntaxError
        CP '('
        JR NZ,SkipParensClose
        INC B
SkipParensClose:
        CP ')'
        JR NZ,SkipParensNext
        DJNZ SkipParensNext
        POP BC
        RET

; ReadItem: a value of type A (0 number, 1 integer, 2 string) from the
; text at DE, as INPUT and DATA hold them: a number in any form, or a
; string quoted or up to the next comma (or, for B = 1, colon), without
; the blanks around it. A string's value is a copy of its text on the
; accumulator.
; Out: DE behind the value and the blanks that follow, at a comma or the
; end (or a colon for B = 1); C set when there is no such value or
; something else follows. Clobbers AF, C, HL, the alternate registers.
ReadItem:
        EX DE,HL
        PUSH AF
        RST 08h
        POP AF
        CP 2
        JR Z,ReadString
        PUSH AF
        PUSH BC
        CALL FpParse
        POP BC
        LD (IY+W_TYPE),0        ; a number
        CALL C,FpZeroFac        ; none: an empty item is 0 (an end must follow)
        POP AF
        DEC A
        JR NZ,ReadAfter
        PUSH HL
        PUSH BC
        CALL FpToInt            ; an integer must fit
        POP BC
        POP HL
        JR C,ReadFail
        JR ReadAfter
ReadString:
        LD A,(HL)
        CP '"'
        JR NZ,ReadPlain
        INC HL
        LD D,H
        LD E,L
        LD C,0
ReadQuoted:
        LD A,(HL)
        OR A
        JR Z,ReadStringValue
        INC HL
        CP '"'
        JR Z,ReadStringValue
        INC C
        JR ReadQuoted
ReadPlain:
        LD D,H
        LD E,L
        LD C,0
ReadPlainNext:
        LD A,(HL)
        OR A
        JR Z,ReadPlainEnd
        CP ','
        JR Z,ReadPlainEnd
        CP ':'
        JR NZ,ReadPlainChar
        DEC B
        INC B
        JR NZ,ReadPlainEnd
ReadPlainChar:
        INC HL
        INC C
        JR ReadPlainNext
ReadPlainEnd:
        LD A,C                  ; the blanks behind it go
        OR A
        JR Z,ReadStringValue
        PUSH HL
        LD H,D
        LD L,E
        CALL AddHLA
        DEC HL
        LD A,(HL)               ; its last character
        POP HL
        CP ' '
        JR NZ,ReadStringValue
        DEC C
        JR ReadPlainEnd
ReadStringValue:
        PUSH BC
        LD B,0
        CALL AccAppend          ; a copy on the accumulator, as every string value
        CALL StringResult
        POP BC
ReadAfter:
        RST 08h
        EX DE,HL
        OR A
        RET Z
        CP ','
        RET Z
        CP ':'
        JR NZ,ReadFail
        LD A,B
        OR A
        RET NZ                  ; a colon ends DATA's items
ReadFail:
        SCF
        RET

; DATA holds items for READ and does nothing when run.
StData:
        CALL SkipStatementEnd
        RST 10h                 ; NextStatement

; READ v [, v ...]: the next items of the DATA statements, in the
; program's order; "Out of DATA" behind the last. An item that is not of
; its variable's type is "Syntax error" in the line of its DATA.
StRead:
        CALL NeedLetter
        CALL VarWrite
        PUSH HL
        PUSH DE
        PUSH AF
        CALL DataNext           ; DE = the item
        POP AF
        PUSH AF
        LD B,1
        CALL ReadItem
        JR C,StReadBad
        CALL DataAfter
        POP AF
        POP HL
        CALL Assign
        POP HL
        CALL MoreItems
        JR StRead
StReadBad:
        LD A,(IX+P_DLINE-P_DPTR)
        LD (IY+W_LINE),A
        LD A,(IX+P_DLINE-P_DPTR+1)
        LD (IY+W_LINE+1),A
        JP SyntaxError

; RESTORE [line]: READ starts again from the first DATA (of the line).
StRestore:
        CALL DataAddress
        RST 08h
        CALL StatementEnds
        JR Z,StRestoreStart
        CALL LineNumber
        PUSH HL
        CALL FindLine
        JP NZ,UndefinedLine
        LD (IX+P_DLINE-P_DPTR),L
        LD (IX+P_DLINE-P_DPTR+1),H
        INC HL
        INC HL
        INC HL
        LD (IX+0),L
        LD (IX+1),H
        RES 0,(IX+P_DMODE-P_DPTR)
        POP HL
        RST 10h                 ; NextStatement
StRestoreStart:
        LD (IX+0),0
        LD (IX+1),0
        RST 10h                 ; NextStatement

; DataAddress: IX = READ's place in the page block. Keeps every register
; but IX.
DataAddress:
        PUSH HL
        LD HL,(WORKSP)
        LD L,WS_LOW+P_DPTR
        PUSH HL
        POP IX
        POP HL
        RET

; DataNext: DE = the next DATA item (blanks skipped), IX = READ's place;
; "Out of DATA" when there is none. Clobbers AF.
DataNext:
        PUSH HL
        CALL DataAddress
        LD L,(IX+0)
        LD H,(IX+1)
        LD A,H
        OR L
        JR NZ,DataPlace
        LD HL,LINES
        JR DataLine
DataPlace:
        BIT 0,(IX+P_DMODE-P_DPTR)
        JR NZ,DataHere          ; inside a DATA: the next item is here
DataSearch:
        CALL ScanText
        OR A
        JR Z,DataNextLine
        CP TK_DATA
        JR Z,DataFound
        CP TK_REM
        JR NZ,DataSearch
DataNextLine:
        LD L,(IX+P_DLINE-P_DPTR)
        LD H,(IX+P_DLINE-P_DPTR+1)
        CALL SkipLine
DataLine:
        CALL AtEnd
        JP Z,OutOfData
        LD (IX+P_DLINE-P_DPTR),L
        LD (IX+P_DLINE-P_DPTR+1),H
        INC HL
        INC HL
        INC HL
        JR DataSearch
DataFound:
        SET 0,(IX+P_DMODE-P_DPTR)
DataHere:
        EX DE,HL
        POP HL
        RET

; DataAfter: READ's place behind the item ending at DE: past its comma,
; or at the DATA's end. Keeps every register but F.
DataAfter:
        PUSH AF
        LD A,(DE)
        CP ','
        JR Z,DataComma
        RES 0,(IX+P_DMODE-P_DPTR)
        DEC DE
DataComma:
        INC DE
        LD (IX+0),E
        LD (IX+1),D
        POP AF
        RET

; DIM a(n [, m ...]) [, ...]: arrays with the indices from OPTION BASE to
; n (and m ...), all their elements 0 (or ""); "Already dimensioned" for
; one that exists.
StDim:
        CALL NeedLetter
        CALL VarName
        RST 08h
        CP '('
        JP NZ,SyntaxError
        CALL Subscripts
        CALL ArrayFind
        JP Z,AlreadyDimensioned
        LD B,(IX-1)
        PUSH IX
StDimCount:
        LD L,(IX+0)
        LD H,(IX+1)
        INC HL
        CALL BaseOffset
        LD E,A
        LD D,0
        OR A
        SBC HL,DE               ; the count: the bound - the base + 1
        JP Z,BadIndex
        LD (IX+0),L
        LD (IX+1),H
        INC IX
        INC IX
        DJNZ StDimCount
        POP IX
        CALL ArrayName
        LD A,(IX-1)
        CALL MakeArray
        POP HL                  ; the text
        CALL DropSubscripts
        CALL MoreItems
        JR StDim

; OPTION BASE 0 or 1: the arrays' lowest index, before any array exists.
StOption:
        LD DE,BaseWord
        CALL MatchWord
        JP NZ,SyntaxError
        CALL ByteExpression
        LD A,E
        CP 2
        JP NC,BasicBadArgument
        LD A,(IY+W_ARYTAB)
        CP (IY+W_STREND)
        JP NZ,AlreadyDimensioned
        LD A,(IY+W_ARYTAB+1)
        CP (IY+W_STREND+1)
        JP NZ,AlreadyDimensioned
        PUSH HL
        LD HL,(WORKSP)
        LD L,WS_LOW+P_BASE
        LD (HL),E
        POP HL
        RST 10h                 ; NextStatement

; RANDOMIZE [x]: RND's sequence from x, or from when keys were pressed.
StRandomize:
        RST 08h
        CALL StatementEnds
        JR Z,StRandomizeTime
        CALL NumberExpression
        PUSH HL
        CALL RndSeed
        POP HL
        RST 10h                 ; NextStatement
StRandomizeTime:
        PUSH HL
        CALL SeedAddress
        LD A,R
        XOR (HL)
        LD (HL),A
        INC HL
        LD A,(IY+W_FRAMES)
        XOR (HL)
        LD (HL),A
        DEC HL
        CALL LoadLong
        CALL RndStore
        CALL RndStep
        POP HL
        RST 10h                 ; NextStatement

StPoke:
        CALL AddressExpression
        PUSH DE
        CALL CommaByte
        LD A,E
        POP DE
        LD (DE),A
        RST 10h                 ; NextStatement

; CALL a: calls the machine code at a; its RET comes back.
StCall:
        CALL AddressExpression
        PUSH HL
        LD HL,StCallBack
        PUSH HL
        EX DE,HL
        JP (HL)
StCallBack:
        LD IY,(WORKSP)
        POP HL
        RST 10h                 ; NextStatement

StCls:
        LD A,CH_CLS
        RST 18h
        RST 10h                 ; NextStatement

StBeep:
        CALL Bell
        RST 10h                 ; NextStatement

; PLOT x, y and UNPLOT x, y: the point (x, y) of the 2 x 2 block graphics
; lit or dark; (0, 0) is the top left.
StPlot:
        LD C,1
        JR StPlotAny
StUnplot:
        LD C,0
StPlotAny:
        PUSH BC
        CALL ByteExpression     ; x
        PUSH DE
        CALL CommaByte          ; y
        POP BC                  ; C = x
        EX (SP),HL              ; L = plot or unplot
        PUSH HL
        ; The cell: row y / 2, column x / 2; the quarter: bit (x AND 1) + 2 (y AND 1).
        LD A,C
        AND 1
        LD B,A
        LD A,E
        AND 1
        ADD A,A
        ADD A,B
        LD B,A
        INC B
        LD A,80h
PlotBit:
        RLCA
        DJNZ PlotBit            ; A = 1 << quarter, from 80h rotated
        LD B,A
        LD A,E
        AND 3Eh
        LD L,A
        LD H,0
        ADD HL,HL
        ADD HL,HL
        ADD HL,HL
        ADD HL,HL
        ADD HL,HL               ; (y / 2) * 64
        LD A,C
        AND 7Eh
        SRL A                   ; x / 2
        LD E,A
        LD A,(STEP)
        DEC A
        JR Z,PlotColumn
        SLA E
PlotColumn:
        LD A,E
        AND ROW_BYTES-1
        LD E,A
        LD D,0
        ADD HL,DE
        LD DE,VIDEO
        ADD HL,DE
        CALL HideCursorKeepHL
        LD A,(HL)
        AND 0F0h
        CP 80h
        LD A,(HL)
        JR Z,PlotCell
        LD A,80h                ; not a block: start from the empty one
PlotCell:
        POP DE                  ; E = plot or unplot
        DEC E
        JR NZ,PlotClear
        OR B
        JR PlotStore
PlotClear:
        CPL
        OR B
        CPL
PlotStore:
        OR 80h
        LD (HL),A
        POP HL
        RST 10h                 ; NextStatement

; HideCursorKeepHL: HideCursor keeping HL.
HideCursorKeepHL:
        PUSH HL
        CALL HideCursor
        POP HL
        RET

StMon:
        CALL BufferBase
        LD DE,R_HELD
        ADD HL,DE
        LD (HL),0               ; no breakpoint to go on from
        JP Monitor

; SAVE ["name"]: the program as one tape block from 4016 to its end.
StSave:
        CALL FileName
        PUSH HL
        EX DE,HL                ; HL = the name
        LD DE,PROGRAM
        PUSH HL
        CALL BytesToEnd
        POP HL
        CALL SaveRecord
        POP HL
        JP C,BasicPrompt
        RST 10h                 ; NextStatement

; LOAD ["name"]: a program, or machine code (which says where it went).
StLoad:
        CALL FileName
        PUSH HL
        EX DE,HL
        CALL LoadRecord
        POP BC
        JP C,BasicPrompt
        PUSH HL
        LD HL,PROGRAM
        OR A
        SBC HL,DE
        POP HL
        JP NZ,StLoadCode        ; not a program: machine code, say where it went
        CALL PrepareProgram
        JP BasicPrompt
StLoadCode:
        CALL ShowLoaded
        JP BasicPrompt

; FileName: reads an optional "name" at HL and copies it, ended by a 0,
; to the start of the line buffer (never behind the text it reads).
; Out: DE = the name (empty without quotes), HL behind it. Clobbers AF.
FileName:
        LD DE,(WORKSP)
        RST 08h
        CP '"'
        JR NZ,FileNameEnd
        INC HL
        PUSH DE
FileNameNext:
        LD A,(HL)
        OR A
        JP Z,SyntaxError
        INC HL
        CP '"'
        JR Z,FileNameClose
        LD (DE),A
        INC DE
        JR FileNameNext
FileNameClose:
        XOR A
        LD (DE),A
        POP DE
        RET
FileNameEnd:
        XOR A
        LD (DE),A
        RET

BaseWord:
        DEFB "BAS", 'E'+80h
