; An integer BASIC (16-bit signed values). The program lives at PROGRAM as
; lines of: number (2 bytes, low first), text (keywords in capitals, not
; tokenised), 0; two zero bytes end it, at PROGEND. The variables A-Z sit in
; the work area; the array #(i) grows down from STACK_SIZE below WORKSP
; towards the program, so editing the program never moves it (W_ALOW is its
; lowest element in use; a line that would reach it is "Out of memory").
; GOSUB and FOR keep their frames on the stack, whose base is WORKSP: the
; interpreter jumps from statement to statement and never nests calls
; around them. Register use while interpreting: HL = the text pointer,
; DE = a value.

FRAME_GOSUB     EQU 4753h       ; frame markers on the stack
FRAME_FOR       EQU 4F46h
FOR_BYTES       EQU 12          ; a loop's frame; a GOSUB's takes 6
STACK_SPARE     EQU 160         ; bytes kept free below the stack's lowest frame

; Basic: the BASIC prompt, keeping the program. Never returns.
Basic:
        LD SP,(WORKSP)
        LD IY,(WORKSP)
        LD HL,PutChar
        LD (OUTVEC),HL
BasicPrompt:
        LD SP,(WORKSP)
        CALL FreshLine
        XOR A
        LD (IY+W_LINE),A
        LD (IY+W_LINE+1),A
BasicLine:
        LD A,'>'
        CALL Output
        CALL ReadLine
        JR C,BasicLine
        CALL UpperLine
        CALL SkipSpaces
        OR A
        JR Z,BasicLine
        CALL IsDigit
        JR C,BasicNumbered
        ; Direct mode: the line runs in its stored form.
        CALL TokenBuffer
        PUSH DE
        CALL Tokenise
        POP HL
        JP ExecStatement
BasicNumbered:
        CALL ParseNumber
        LD A,D
        OR E
        JP Z,BadLineNumber
        BIT 7,D
        JP NZ,BadLineNumber
        CALL EnterLine
        JR BasicLine

; EnterLine: stores the line of number DE and the text at HL (as typed),
; in place of a line of that number; a text of blanks alone deletes it.
; "Out of memory" when it does not fit below the array.
; Clobbers AF, BC, DE, HL.
EnterLine:
        LD (IY+W_T2),E
        LD (IY+W_T2+1),D
        CALL SkipSpaces
        PUSH DE
        CALL TokenBuffer
        CALL Tokenise
        EX DE,HL
        CALL TokenBuffer
        OR A
        SBC HL,DE
        LD DE,3
        ADD HL,DE
        LD (IY+W_T3),L          ; the line's size
        POP DE
        CALL FindLine
        JR NZ,EnterInsert
        ; The number is in use: the old line goes first.
        PUSH HL
        CALL SkipLine
        EX DE,HL                ; DE = the next line
        LD HL,(PROGEND)
        INC HL
        INC HL
        OR A
        SBC HL,DE
        LD B,H
        LD C,L                  ; bytes from the next line to the end
        POP HL
        PUSH HL
        EX DE,HL
        LDIR
        DEC DE
        DEC DE
        LD (PROGEND),DE
        POP HL
EnterInsert:
        PUSH HL                 ; where the line goes
        CALL TokenBuffer
        LD A,(DE)
        OR A
        JR Z,EnterDone          ; a number alone deletes its line
        LD C,(IY+W_T3)
        LD B,0
        LD HL,(PROGEND)
        ADD HL,BC
        INC HL
        INC HL                  ; the new end, behind its end marker
        EX DE,HL
        LD L,(IY+W_ALOW)
        LD H,(IY+W_ALOW+1)
        OR A
        SBC HL,DE
        JP C,OutOfMemory        ; it would reach the array
        POP DE
        PUSH DE
        LD HL,(PROGEND)
        INC HL
        INC HL
        OR A
        SBC HL,DE
        LD B,H
        LD C,L                  ; bytes from there to the end
        LD HL,(PROGEND)
        INC HL                  ; the last byte
        PUSH HL
        LD E,(IY+W_T3)
        LD D,0
        ADD HL,DE
        EX DE,HL
        POP HL
        LDDR
        LD HL,(PROGEND)
        LD E,(IY+W_T3)
        LD D,0
        ADD HL,DE
        LD (PROGEND),HL
        POP HL
        LD A,(IY+W_T2)
        LD (HL),A
        INC HL
        LD A,(IY+W_T2+1)
        LD (HL),A
        INC HL
        LD A,(IY+W_T3)
        LD (HL),A
        INC HL
        PUSH HL
        CALL TokenBuffer
        EX DE,HL                ; HL = the stored text
        POP DE
        LD C,(IY+W_T3)
        LD B,0
        DEC C
        DEC C
        DEC C
        LDIR
        RET
EnterDone:
        POP HL
        RET

; TokenBuffer: DE = the buffer a line is tokenised into. Clobbers F.
TokenBuffer:
        PUSH HL
        CALL ArrayBase
        LD DE,PBUF_SIZE
        ADD HL,DE
        EX DE,HL
        POP HL
        RET

; UpperLine: turns the small ASCII letters of the line at HL into capitals,
; except inside quotes. Keeps HL. Clobbers AF, B.
UpperLine:
        PUSH HL
        LD B,0                  ; 1 inside quotes
UpperNext:
        LD A,(HL)
        OR A
        JR Z,UpperDone
        CP '"'
        JR NZ,UpperLetter
        LD A,B
        XOR 1
        LD B,A
UpperLetter:
        LD A,B
        OR A
        JR NZ,UpperSkip
        LD A,(HL)
        CALL Upper
        LD (HL),A
UpperSkip:
        INC HL
        JR UpperNext
UpperDone:
        POP HL
        RET

; FindLine: HL = the first line whose number is DE or more (or the end).
; Z set when it is DE. Clobbers AF, BC.
FindLine:
        LD HL,LINES
FindLineNext:
        LD C,(HL)
        INC HL
        LD B,(HL)
        DEC HL
        LD A,B
        OR C
        JR Z,FindLineEnd
        PUSH HL
        LD H,B
        LD L,C
        OR A
        SBC HL,DE
        POP HL
        RET Z
        RET NC
        CALL SkipLine
        JR FindLineNext
FindLineEnd:
        INC A                   ; NZ
        RET

; SkipLine: HL = the line after the one at HL. Clobbers AF.
SkipLine:
        PUSH BC
        INC HL
        INC HL
        LD C,(HL)
        DEC HL
        DEC HL
        LD B,0
        ADD HL,BC
        POP BC
        RET

; ---------------------------------------------------------------- running

; RunProgram's and RUN's start: clears the variables and runs from the
; first line.
BasicRun:
        LD SP,(WORKSP)
        CALL ClearVariables
        LD HL,LINES
; ExecLine: runs the line at HL (or stops at the program's end).
ExecLine:
        LD A,(HL)
        INC HL
        OR (HL)
        JP Z,BasicPrompt        ; the end of the program
        DEC HL
        LD (IY+W_LINE),L
        LD (IY+W_LINE+1),H
        INC HL
        INC HL
        INC HL
; ExecStatement: runs the statement at HL.
ExecStatement:
        CALL BreakPressed
        JP Z,BreakStop
        CALL SkipSpaces
        OR A
        JR Z,EndOfLine
        CP ':'
        JR Z,ExecNext
        CP TK_STATEMENTS_END
        JR NC,ExecBad
        CP 80h
        JR C,ExecLet
        INC HL
        PUSH HL
        ADD A,A                 ; the token's entry
        LD L,A
        LD H,0
        LD BC,StatementTable
        ADD HL,BC
        LD A,(HL)
        INC HL
        LD H,(HL)
        LD L,A
        EX (SP),HL
        RET                     ; to the handler, HL behind the keyword
ExecLet:
        CALL IsLetter
        JP C,StLet
        CP '#'
        JP Z,StLet
ExecBad:
        JP SyntaxError
ExecNext:
        INC HL
        JR ExecStatement

; NextStatement: where a statement ends: a colon or the line's end.
NextStatement:
        CALL SkipSpaces
        CP ':'
        JR Z,ExecNext
        OR A
        JP NZ,SyntaxError
; EndOfLine: on to the next line, or back to the prompt from a direct line.
EndOfLine:
        LD L,(IY+W_LINE)
        LD H,(IY+W_LINE+1)
        LD A,H
        OR L
        JP Z,BasicPrompt        ; a direct statement is done
        CALL SkipLine
        JR ExecLine

; ---------------------------------------------------------------- statements

StLet:
        CALL VariableAddress    ; DE = the variable's address
        PUSH DE
        CALL SkipSpaces
        CP '='
        JP NZ,SyntaxError
        INC HL
        CALL Expression
        EX (SP),HL
        LD (HL),E
        INC HL
        LD (HL),D
        POP HL
        JP NextStatement

; PRINT gathers its output in a buffer and shows it once the statement has
; been carried out, so an error in it shows the message alone.
StPrint:
        LD (IY+W_PCOUNT),0
        LD DE,BufferOutput
        LD (OUTVEC),DE
        CALL SkipSpaces
        CALL PrintEnds
        JR Z,StPrintNewLine
StPrintItem:
        CP '"'
        JR NZ,StPrintValue
        INC HL
StPrintString:
        LD A,(HL)
        OR A
        JP Z,SyntaxError
        INC HL
        CP '"'
        JR Z,StPrintAfter
        CALL Output
        JR StPrintString
StPrintValue:
        CALL Expression
        CALL PrintValue
StPrintAfter:
        CALL SkipSpaces
        CP ';'
        JR Z,StPrintSeparator
        CP ','
        JR NZ,StPrintEnd
        LD A,CH_TAB
        CALL Output
StPrintSeparator:
        INC HL
        CALL SkipSpaces
        CALL PrintEnds
        JR Z,StPrintDone        ; a separator at the end: no new line
        JR StPrintItem
StPrintEnd:
        CALL PrintEnds
        JP NZ,SyntaxError
StPrintNewLine:
        CALL PrintCR
StPrintDone:
        CALL FlushOutput
        JP NextStatement

; BufferOutput: the byte-output vector while PRINT runs: adds A to the
; buffer, showing the buffer first when it is full. Keeps every register.
BufferOutput:
        PUSH HL
        PUSH DE
        PUSH AF
        LD A,(IY+W_PCOUNT)
        CP PBUF_SIZE
        CALL Z,ShowBuffer
        CALL ArrayBase          ; the buffer
        LD E,(IY+W_PCOUNT)
        LD D,0
        ADD HL,DE
        INC (IY+W_PCOUNT)
        POP AF
        LD (HL),A
        POP DE
        POP HL
        RET

; FlushOutput: shows what PRINT buffered and points the output at the
; screen again. ShowBuffer only shows it. Keep every register but F.
FlushOutput:
        CALL ShowBuffer
        PUSH HL
        LD HL,PutChar
        LD (OUTVEC),HL
        POP HL
        RET
ShowBuffer:
        PUSH AF
        PUSH BC
        PUSH HL
        LD B,(IY+W_PCOUNT)
        LD (IY+W_PCOUNT),0
        CALL ArrayBase          ; the buffer
        INC B
        JR ShowNext
ShowByte:
        LD A,(HL)
        CALL PutChar
        INC HL
ShowNext:
        DJNZ ShowByte
        POP HL
        POP BC
        POP AF
        RET

; PrintEnds: Z when A ends a statement (0 or a colon).
PrintEnds:
        OR A
        RET Z
        CP ':'
        RET

StInput:
        CALL SkipSpaces
        CP '"'
        JR NZ,StInputAsk
        INC HL
StInputPrompt:
        LD A,(HL)
        OR A
        JP Z,SyntaxError
        INC HL
        CP '"'
        JR Z,StInputSemi
        CALL Output
        JR StInputPrompt
StInputSemi:
        CALL SkipSpaces
        CP ';'
        JP NZ,SyntaxError
        INC HL
        JR StInputVar
StInputAsk:
        LD A,'?'
        CALL Output
StInputVar:
        CALL SkipSpaces
        CALL VariableAddress
        PUSH HL
        PUSH DE
StInputRead:
        CALL ReadLine
        JP C,BreakStop
        CALL SkipSpaces
        CALL ParseSigned
        JR C,StInputAgain
        CALL SkipSpaces
        OR A
        JR Z,StInputStore
StInputAgain:
        LD A,'?'
        CALL Output
        JR StInputRead
StInputStore:
        POP HL
        LD (HL),E
        INC HL
        LD (HL),D
        POP HL
        JP NextStatement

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
        INC HL
        CALL SkipSpaces
        CALL IsNumber
        JR C,StGoto
        JP ExecStatement
StIfFalse:
        JP EndOfLine            ; the rest of the line is skipped
StIfGoto:
        INC HL

StGoto:
        CALL Expression
        PUSH HL
        CALL FindLine
        JP NZ,UndefinedLine
        POP BC
        JP ExecLine

StGosub:
        CALL Expression
        CALL StackRoom
        PUSH HL
        LD C,(IY+W_LINE)
        LD B,(IY+W_LINE+1)
        PUSH BC
        LD BC,FRAME_GOSUB
        PUSH BC
        CALL FindLine
        JP NZ,UndefinedLine
        JP ExecLine

; RETURN goes back behind the latest GOSUB; the loops opened since end.
StReturn:
        LD IX,0
        ADD IX,SP
StReturnFind:
        CALL FrameAt
        JR NC,StReturnBad
        LD A,(IX+0)
        CP LOW FRAME_GOSUB
        JR Z,StReturnFound
        LD BC,FOR_BYTES         ; a loop's frame
        ADD IX,BC
        JR StReturnFind
StReturnFound:
        LD SP,IX
        POP BC
        POP BC
        LD (IY+W_LINE),C
        LD (IY+W_LINE+1),B
        POP HL
        JP NextStatement
StReturnBad:
        LD HL,ReturnText
        JP BasicError

; FOR v = a TO b [STEP c]. A loop of v that is still open ends first, with
; those opened inside it, so a loop left by GOTO and entered again does not
; pile up. A loop whose start is already past its limit runs zero times:
; the program goes on behind its NEXT.
StFor:
        CALL SkipSpaces
        CALL IsLetter
        JP NC,SyntaxError
        CALL VariableAddress
        LD (IY+W_T1),E
        LD (IY+W_T1+1),D
        CALL SkipSpaces
        CP '='
        JP NZ,SyntaxError
        INC HL
        CALL Expression
        PUSH HL
        LD L,(IY+W_T1)
        LD H,(IY+W_T1+1)
        LD (HL),E
        INC HL
        LD (HL),D
        POP HL
        CALL SkipSpaces
        CP TK_TO
        JP NZ,SyntaxError
        INC HL
        CALL Expression
        LD (IY+W_T2),E          ; the limit
        LD (IY+W_T2+1),D
        CALL SkipSpaces
        LD DE,1
        CP TK_STEP
        JR NZ,StForStep
        INC HL
        CALL Expression
StForStep:
        LD (IY+W_T3),E          ; the step
        LD (IY+W_T3+1),D
        LD E,(IY+W_T1)
        LD D,(IY+W_T1+1)
        CALL FindFor
        JR NC,StForNew
        LD BC,FOR_BYTES
        ADD IX,BC
        LD SP,IX
StForNew:
        PUSH HL
        EX DE,HL
        LD E,(HL)
        INC HL
        LD D,(HL)               ; DE = the start
        LD L,(IY+W_T2)
        LD H,(IY+W_T2+1)        ; HL = the limit
        BIT 7,(IY+W_T3+1)
        JR Z,StForCompare       ; counting up: none when the limit < the start
        EX DE,HL                ; down: when the start < the limit
StForCompare:
        CALL CompareSigned
        POP HL
        JR C,SkipLoop
        ; The frame, from the top: marker, line, text, step, limit, variable.
        CALL StackRoom
        LD C,(IY+W_T1)
        LD B,(IY+W_T1+1)
        PUSH BC
        LD C,(IY+W_T2)
        LD B,(IY+W_T2+1)
        PUSH BC
        LD C,(IY+W_T3)
        LD B,(IY+W_T3+1)
        PUSH BC
        PUSH HL
        LD C,(IY+W_LINE)
        LD B,(IY+W_LINE+1)
        PUSH BC
        LD BC,FRAME_FOR
        PUSH BC
        JP NextStatement

; SkipLoop: the loop of the variable at W_T1 runs zero times: on behind
; the NEXT that closes it (counting the loops opened and closed on the way;
; in NEXT J,I that closes J, the I is a NEXT of its own).
SkipLoop:
        LD (IY+W_T4),0          ; the loops opened on the way
        LD C,(IY+W_LINE)
        LD B,(IY+W_LINE+1)
        LD (IY+W_T2),C          ; the FOR's line, for the error
        LD (IY+W_T2+1),B
SkipScan:
        LD A,(HL)
        INC HL
        OR A
        JR Z,SkipLineEnd
        CP '"'
        JR Z,SkipQuote
        CP TK_FOR
        JR Z,SkipFor
        CP TK_NEXT
        JR Z,SkipNext
        CP TK_REM
        JR Z,SkipLineEnd
        CP 20h
        JR NC,SkipScan
        ADD A,2                 ; a number: its value and digits
        ADD A,L
        LD L,A
        JR NC,SkipScan
        INC H
        JR SkipScan
SkipQuote:
        LD A,(HL)
        INC HL
        OR A
        JR Z,SkipLineEnd
        CP '"'
        JR NZ,SkipQuote
        JR SkipScan
SkipFor:
        INC (IY+W_T4)
        JR SkipScan
SkipNext:
        CALL SkipSpaces
        CALL IsLetter
        JR C,SkipNextVariable
        LD A,(IY+W_T4)          ; a bare NEXT closes the innermost
        OR A
        JP Z,NextStatement
        DEC (IY+W_T4)
        JR SkipScan
SkipNextVariable:
        CALL VariableAddress
        LD A,(IY+W_T4)
        OR A
        JR Z,SkipNextOurs
        DEC (IY+W_T4)
        JR SkipNextMore
SkipNextOurs:
        LD A,E
        CP (IY+W_T1)
        JR NZ,SkipNextMore
        LD A,D
        CP (IY+W_T1+1)
        JR NZ,SkipNextMore
        CALL SkipSpaces
        CP ','
        JP NZ,NextStatement
        INC HL
        JR StNextList
SkipNextMore:
        CALL SkipSpaces
        CP ','
        JR NZ,SkipScan
        INC HL
        CALL SkipSpaces
        CALL IsLetter
        JR C,SkipNextVariable
        JR SkipScan
SkipLineEnd:
        LD L,(IY+W_LINE)
        LD H,(IY+W_LINE+1)
        LD A,H
        OR L
        JR Z,SkipMissing        ; a direct line has no lines behind it
        CALL SkipLine
        LD A,(HL)
        INC HL
        OR (HL)
        DEC HL
        JR Z,SkipMissing
        LD (IY+W_LINE),L
        LD (IY+W_LINE+1),H
        INC HL
        INC HL
        INC HL
        JP SkipScan
SkipMissing:
        LD A,(IY+W_T2)
        LD (IY+W_LINE),A
        LD A,(IY+W_T2+1)
        LD (IY+W_LINE+1),A
        LD HL,ForText
        JP BasicError

; NEXT [v [,v ...]]: NEXT v continues the loop of v, ending the loops opened
; inside it; a bare NEXT the innermost. A loop ends when its variable passes
; the limit, or when the step would take it beyond -32768..32767 (it then
; keeps its last value).
StNext:
        CALL SkipSpaces
        LD DE,0
        CALL IsLetter
        JR NC,StNextFind
StNextList:
        CALL SkipSpaces
        CALL IsLetter
        JP NC,SyntaxError
        CALL VariableAddress
StNextFind:
        CALL FindFor
        JR NC,StNextBad
        LD SP,IX                ; the loops inside it end
        PUSH HL
        LD L,(IX+10)
        LD H,(IX+11)            ; the variable
        LD E,(HL)
        INC HL
        LD D,(HL)
        PUSH HL
        LD L,(IX+6)
        LD H,(IX+7)             ; the step
        OR A
        ADC HL,DE
        EX DE,HL                ; DE = variable + step
        POP HL
        JP PE,StNextOver
        LD (HL),D
        DEC HL
        LD (HL),E
        LD L,(IX+8)
        LD H,(IX+9)             ; the limit
        BIT 7,(IX+7)            ; counting up: done when the limit < the variable
        JR Z,StNextCompare
        EX DE,HL                ; down: when the variable < the limit
StNextCompare:
        CALL CompareSigned      ; carry when HL < DE
        POP HL
        JR C,StNextDone
        LD L,(IX+2)
        LD H,(IX+3)
        LD (IY+W_LINE),L
        LD (IY+W_LINE+1),H
        LD L,(IX+4)
        LD H,(IX+5)
        JP NextStatement
StNextOver:
        POP HL
StNextDone:
        LD BC,FOR_BYTES
        ADD IX,BC
        LD SP,IX
        CALL SkipSpaces
        CP ','
        JP NZ,NextStatement
        INC HL
        JR StNextList
StNextBad:
        LD HL,NextText
        JP BasicError

; FindFor: IX = the innermost loop's frame of the variable at DE (of any
; variable for DE = 0), looking no further than the latest GOSUB; C when
; there is one. Clobbers AF, BC.
FindFor:
        LD IX,2
        ADD IX,SP
FindForNext:
        CALL FrameAt
        RET NC
        LD A,(IX+0)
        CP LOW FRAME_FOR
        JR NZ,FindForNone       ; a GOSUB's frame
        LD A,D
        OR E
        SCF
        RET Z
        LD A,(IX+10)
        CP E
        JR NZ,FindForSkip
        LD A,(IX+11)
        CP D
        SCF
        RET Z
FindForSkip:
        LD BC,FOR_BYTES
        ADD IX,BC
        JR FindForNext
FindForNone:
        OR A
        RET

; FrameAt: C when IX is below the stack's base, at a frame. Clobbers AF, BC.
FrameAt:
        PUSH HL
        PUSH IX
        POP HL
        LD BC,(WORKSP)
        OR A
        SBC HL,BC
        POP HL
        RET

; CompareSigned: carry when HL < DE as signed numbers. Clobbers AF.
CompareSigned:
        LD A,H
        XOR D
        JP M,CompareSigns
        PUSH HL
        OR A
        SBC HL,DE
        POP HL
        RET
CompareSigns:
        LD A,H
        RLA                     ; carry when HL is the negative one
        RET

; StackRoom: fails with "Out of memory" unless a frame fits on the stack
; above the array's end. Clobbers AF, BC.
StackRoom:
        PUSH HL
        CALL ArrayBase
        LD BC,PBUF_SIZE+STACK_SPARE
        ADD HL,BC
        LD B,H
        LD C,L
        LD HL,0
        ADD HL,SP
        OR A
        SBC HL,BC
        POP HL
        RET NC
        JP OutOfMemory

; ArrayBase: HL = the address behind #(0), STACK_SIZE below WORKSP, where
; PRINT's buffer starts. Clobbers F.
ArrayBase:
        PUSH BC
        LD HL,(WORKSP)
        LD BC,-STACK_SIZE
        ADD HL,BC
        POP BC
        RET

StEnd:
        JP BasicPrompt

StStop:
        LD HL,StopText
        JP BasicError

StRem:
        JP EndOfLine

StNew:
        CALL NewProgram
        JP BasicPrompt

StClear:
        PUSH HL
        CALL ClearVariables
        POP HL
        JP NextStatement

; RUN [n]: clears the variables and runs from the first line, or from n.
StRun:
        CALL SkipSpaces
        CALL PrintEnds
        JP Z,BasicRun
        CALL Expression
        LD SP,(WORKSP)
        PUSH DE
        CALL ClearVariables
        POP DE
        CALL FindLine
        JP NZ,UndefinedLine
        JP ExecLine

StList:
        ; LIST, LIST a, LIST a-, LIST -b, LIST a-b.
        LD (IY+W_T3),0          ; 1 once a first number is given
        LD DE,1
        CALL SkipSpaces
        CALL IsNumber
        JR NC,StListFirst
        CALL ParseNumber
        LD (IY+W_T3),1
StListFirst:
        LD (IY+W_T1),E
        LD (IY+W_T1+1),D
        CALL SkipSpaces
        CP '-'
        JR NZ,StListSingle
        INC HL
        LD DE,7FFFh
        CALL SkipSpaces
        CALL IsNumber
        CALL C,ParseNumber
        JR StListGo
StListSingle:
        LD DE,7FFFh
        BIT 0,(IY+W_T3)
        JR Z,StListGo
        LD E,(IY+W_T1)
        LD D,(IY+W_T1+1)
StListGo:
        LD (IY+W_T2),E
        LD (IY+W_T2+1),D
        PUSH HL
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
        PUSH HL
        LD L,(IY+W_T2)
        LD H,(IY+W_T2+1)
        OR A
        SBC HL,DE
        POP HL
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
        POP HL
        JP NextStatement

StCls:
        LD A,CH_CLS
        CALL Output
        JP NextStatement

StBeep:
        CALL Bell
        JP NextStatement

StPoke:
        CALL Expression
        PUSH DE
        CALL Comma
        CALL Expression
        EX (SP),HL
        LD (HL),E
        POP HL
        JP NextStatement

StCall:
        CALL Expression
        PUSH HL
        LD HL,StCallBack
        PUSH HL
        EX DE,HL
        JP (HL)
StCallBack:
        LD IY,(WORKSP)
        POP HL
        JP NextStatement

StAt:
        CALL Expression         ; the row
        PUSH DE
        CALL Comma
        CALL Expression         ; the column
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
        JP NextStatement

StPlot:
        LD C,1
        JR StPlotAny
StUnplot:
        LD C,0
StPlotAny:
        PUSH BC
        CALL Expression         ; x
        PUSH DE
        CALL Comma
        CALL Expression         ; y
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
        JP NextStatement

; HideCursorKeepHL: HideCursor keeping HL.
HideCursorKeepHL:
        PUSH HL
        CALL HideCursor
        POP HL
        RET

StMon:
        JP Monitor

StSave:
        CALL FileName
        PUSH HL
        EX DE,HL                ; HL = the name
        LD DE,PROGRAM
        PUSH HL
        LD HL,(PROGEND)
        INC HL
        INC HL
        OR A
        SBC HL,DE
        LD B,H
        LD C,L
        POP HL
        CALL SaveRecord
        POP HL
        JP C,BasicPrompt
        JP NextStatement

StLoad:
        CALL FileName
        PUSH HL
        EX DE,HL
        CALL LoadRecord
        POP HL
        JP C,BasicPrompt
        CALL PrepareProgram
        CALL ClearVariables
        JP BasicPrompt

; FileName: reads an optional "name" at HL and copies it, ended by a 0,
; to the start of the line buffer (never behind the text it reads).
; Out: DE = the name (empty without quotes), HL behind it. Clobbers AF.
FileName:
        LD DE,(WORKSP)
        CALL SkipSpaces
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

; Comma: skips a comma or fails with a syntax error.
Comma:
        CALL SkipSpaces
        CP ','
        JP NZ,SyntaxError
        INC HL
        RET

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
; ClearVariables: sets A-Z and the whole array to 0 (the array's
; elements are zeroed when they are first reached). Clobbers AF, BC, HL.
ClearVariables:
        CALL ArrayBase
        LD (IY+W_ALOW),L
        LD (IY+W_ALOW+1),H
        LD HL,(WORKSP)
        LD BC,W_VARS
        ADD HL,BC
        LD B,52
ClearNext:
        LD (HL),0
        INC HL
        DJNZ ClearNext
        RET

; CheckArray: after a warm start, clears the variables unless the array's
; low mark lies between the program and the array's base. Clobbers AF, BC,
; DE, HL.
CheckArray:
        CALL ArrayBase
        LD E,(IY+W_ALOW)
        LD D,(IY+W_ALOW+1)
        OR A
        SBC HL,DE
        JR C,ClearVariables
        LD HL,(PROGEND)
        INC HL
        EX DE,HL
        OR A
        SBC HL,DE
        JR C,ClearVariables
        RET

; FindEnd: sets PROGEND from the stored lines; a program that runs into
; the stack, or holds a line too short to be one, is dropped.
; Clobbers AF, BC, DE, HL.
FindEnd:
        LD HL,LINES
FindEndNext:
        LD A,(HL)
        INC HL
        OR (HL)
        DEC HL
        JR Z,FindEndDone
        INC HL
        INC HL
        LD A,(HL)
        DEC HL
        DEC HL
        CP 4
        JP C,NewProgram
        CALL SkipLine
        PUSH HL
        EX DE,HL
        CALL ArrayBase
        EX DE,HL
        OR A
        SBC HL,DE
        POP HL
        JR C,FindEndNext
        JP NewProgram
FindEndDone:
        LD (PROGEND),HL
        RET

; VariableAddress: DE = the address of the variable named at HL (A-Z or
; #(index)); HL behind it. Clobbers AF (and BC for #()).
VariableAddress:
        CALL SkipSpaces
        CP '#'
        JR Z,ArrayAddress
        CALL IsLetter
        JP NC,SyntaxError
        INC HL
        ADD A,A
        ADD A,VARS_LOW
        LD E,A
        LD A,(WORKSP+1)
        LD D,A
        RET
ArrayAddress:
        INC HL
        CALL Parenthesised
        PUSH HL
        CALL ElementAddress
        POP HL
        RET

; ElementAddress: DE = the address of #(DE): #(i) lies at the array's base
; - 2 - 2i, and must stay above the program's end. "Bad index" otherwise.
; Elements below the low mark are zeroed as they are reached.
; Clobbers AF, BC, HL.
ElementAddress:
        BIT 7,D
        JR NZ,BadIndex
        CALL ArrayBase
        PUSH HL
        LD BC,(PROGEND)
        INC BC
        INC BC
        OR A
        SBC HL,BC
        SRL H
        RR L                    ; the elements that fit
        EX DE,HL
        OR A
        SBC HL,DE
        JR NC,BadIndex
        ADD HL,DE
        INC HL
        ADD HL,HL
        EX DE,HL
        POP HL
        OR A
        SBC HL,DE
        EX DE,HL                ; DE = the element
        LD L,(IY+W_ALOW)
        LD H,(IY+W_ALOW+1)
        OR A
        SBC HL,DE
        RET C
        RET Z
        LD B,H
        LD C,L                  ; the bytes from the element to the old mark
        LD (IY+W_ALOW),E
        LD (IY+W_ALOW+1),D
        PUSH DE
        LD H,D
        LD L,E
        LD (HL),0
        INC DE
        DEC BC
        LDIR
        POP DE
        RET
BadIndex:
        LD HL,IndexText
        JP BasicError
