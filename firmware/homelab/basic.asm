; BASIC's core: the prompt, lines entered into the program, the interpreter's
; loop, the statements that steer it, and the errors.
;
; Memory, from 4016 up: the program (tokens.asm has its stored form) to
; PROGEND, its two zero bytes; the variables (expression.asm) from behind
; them to W_ARYTAB, the arrays to W_STREND; free memory; the string heap
; (strings.asm) from P_FRETOP up to the buffers at the stack's foot; the
; stack; the work area. Changing the program clears the variables.
;
; GOSUB and FOR keep their frames on the stack, whose base is WORKSP: the
; interpreter jumps from statement to statement and never nests calls
; around them. A statement's handler is jumped to with HL behind its
; keyword and ends by jumping to NextStatement with HL behind its text.

FRAME_GOSUB     EQU 4753h       ; frame markers on the stack
FRAME_FOR       EQU 4F46h
GOSUB_BYTES     EQU 6           ; a GOSUB's frame: marker, text, line
F_VAR           EQU 2           ; a loop's frame: marker, the variable,
F_LIMIT         EQU 4           ; the limit (5 bytes), the step (5),
F_STEP          EQU 9           ; where the loop's body starts in the text
F_TEXT          EQU 14          ; and its line
F_LINE          EQU 16
FOR_BYTES       EQU 18
STACK_SPARE     EQU 200         ; bytes kept free below the stack's lowest frame

; Basic: the BASIC prompt, keeping the program. Never returns.
Basic:
        LD SP,(WORKSP)
        LD IY,(WORKSP)
        LD HL,PutChar
        LD (OUTVEC),HL
BasicPrompt:
        LD SP,(WORKSP)
        CALL ForgetCont
; BasicPromptHere: the prompt with the stack as it is (behind STOP and
; BREAK, for CONT).
BasicPromptHere:
        CALL AccReset
        CALL FreshLine
        XOR A
        LD (IY+W_LINE),A
        LD (IY+W_LINE+1),A
BasicLine:
        LD A,'>'
        RST 18h
        CALL ReadLine
        JR C,BasicLine
        CALL UpperLine
        RST 08h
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
        CALL ParseLineNumber
        JP C,BadLineNumber
        CALL EnterLine
        CALL ClearVariables
        JR BasicLine

; ParseLineNumber: DE = the line number as digits at HL (1-65529), HL
; behind it; C set when it is out of range. Clobbers AF.
ParseLineNumber:
        LD DE,0
ParseLineDigit:
        LD A,(HL)
        SUB '0'
        CP 10
        JR NC,ParseLineEnd
        INC HL
        PUSH HL
        LD H,D
        LD L,E
        ADD HL,HL
        JR C,ParseLineBig
        ADD HL,HL
        JR C,ParseLineBig
        ADD HL,DE
        JR C,ParseLineBig
        ADD HL,HL
        JR C,ParseLineBig
        LD E,A
        LD D,0
        ADD HL,DE
        EX DE,HL
        POP HL
        JR NC,ParseLineDigit
        RET
ParseLineBig:
        POP HL
        SCF
        RET
ParseLineEnd:
        LD A,D
        OR E
        SCF
        RET Z                   ; 0
        PUSH HL
        LD HL,65529
        SBC HL,DE               ; carry is clear
        POP HL
        RET

; EnterLine: stores the line of number DE and the text at HL (as typed),
; in place of a line of that number; a text of blanks alone deletes it.
; "Out of memory" when it does not fit. Clobbers AF, BC, DE, HL.
EnterLine:
        CALL ForgetCont
        LD (IY+W_T2),E
        LD (IY+W_T2+1),D
        RST 08h
        PUSH DE
        CALL TokenBuffer
        CALL Tokenise
        EX DE,HL
        CALL TokenBuffer
        OR A
        SBC HL,DE
        LD DE,3
        ADD HL,DE
        LD A,H
        OR A
        JP NZ,LineTooLong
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
        CALL BufferBase         ; the variables go: all memory up to the buffers
        OR A
        SBC HL,DE
        JP C,OutOfMemory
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
        CALL BufferBase
        LD DE,BUF_TOKENS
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
; Z set when it is DE. FindLineOn starts at HL. Clobbers AF, BC.
FindLine:
        LD HL,LINES
FindLineOn:
        LD C,(HL)
        INC HL
        LD B,(HL)
        DEC HL
        LD A,B
        OR C
        JR Z,FindLineEnd
        LD A,E
        SUB C
        LD A,D
        SBC A,B                 ; carry when the line's number is above DE
        JR C,FindLineEnd
        JR NZ,FindLineSkip
        LD A,E
        CP C
        RET Z
FindLineSkip:
        CALL SkipLine
        JR FindLineOn
FindLineEnd:
        OR 1                    ; NZ
        RET

; SkipLine: HL = the line after the one at HL. Clobbers AF.
SkipLine:
        INC HL
        INC HL
        LD A,(HL)
        DEC HL
        DEC HL
        ADD A,L
        LD L,A
        RET NC
        INC H
        RET

; ---------------------------------------------------------------- running

; RunProgram's and RUN's start: clears the variables and runs from the
; first line.
BasicRun:
        LD SP,(WORKSP)
        CALL ClearVariables
        CALL DefineAll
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
        LD A,(IO_ROWS+3)        ; F1 (BREAK), key 13
        AND 02h
        JP Z,ExecBreak
        RST 08h
        OR A
        JR Z,EndOfLine
        CP ':'
        JR Z,ExecNext
        INC HL
        SUB 80h
        JR C,ExecPlain
        CP TK_FUNCTIONS-80h
        JR NC,ExecBad
        LD DE,StatementTable
        JP JumpVia              ; to the handler, HL behind the keyword
ExecPlain:
        DEC HL
        ADD A,80h
        CALL IsLetter
        JP C,StLet
        INC HL
        CP '?'
        JP Z,StPrint
        CP 27h                  ; '
        JP Z,StRem
ExecBad:
        JP SyntaxError
ExecNext:
        INC HL
        JR ExecStatement

; NextStatement: where a statement ends: a colon or the line's end.
NextStatement:
        RST 08h
        CP ':'
        JR Z,ExecNext
        CP TK_ELSE
        JR Z,EndOfLine          ; behind a THEN part: the ELSE part is skipped
        CP 27h
        JR Z,EndOfLine          ; a remark
        OR A
        JP NZ,SyntaxError
; EndOfLine: on to the next line, or back to the prompt from a direct line.
EndOfLine:
        LD L,(IY+W_LINE)
        LD H,(IY+W_LINE+1)
        LD A,H
        OR L
        JP Z,BasicPromptHere    ; a direct line is done (CONT may still go on)
        CALL SkipLine
        JP ExecLine

; ScanText: A = the next byte of the stored text at HL outside quotes and
; numbers (a quoted text and a number are passed over whole), HL behind it;
; 0 at the line's end. Clobbers F.
ScanText:
        LD A,(HL)
        INC HL
        OR A
        RET Z
        CP '"'
        JR Z,ScanQuote
        CP 20h
        RET NC
        ADD A,5                 ; a number: its value and characters
        ADD A,L
        LD L,A
        JR NC,ScanText
        INC H
        JR ScanText
ScanQuote:
        LD A,(HL)
        OR A
        RET Z
        INC HL
        CP '"'
        JR NZ,ScanQuote
        JR ScanText

; AtEnd: Z when HL is at the two zero bytes that end the program. Keeps
; HL. Clobbers A.
AtEnd:
        LD A,(HL)
        INC HL
        OR (HL)
        DEC HL
        RET

; JumpVia: jumps to entry A (0, 1, ...) of the table of addresses at DE,
; keeping HL. Clobbers AF, DE.
JumpVia:
        CALL TableEntry
        PUSH DE
        RET

; TableEntry: DE = entry A of the table of words at DE. Keeps every other
; register but AF.
TableEntry:
        PUSH HL
        ADD A,A
        LD L,A
        LD H,0
        ADD HL,DE
        LD E,(HL)
        INC HL
        LD D,(HL)
        POP HL
        RET

; ---------------------------------------------------------------- GOTO, GOSUB, loops

; LineNumber: DE = the line number written at HL (a number), HL behind it.
; "Syntax error" when there is none, "Bad line number" outside 0-65535.
; Clobbers AF, BC.
LineNumber:
        RST 08h
        CP 20h
        JP NC,SyntaxError
        OR A
        JP Z,SyntaxError
        INC HL
        PUSH AF
        RST 28h                 ; FpLoad
        POP AF
        ADD A,L
        LD L,A
        JR NC,LineNumberValue
        INC H
LineNumberValue:
        PUSH HL
        CALL FpRoundLong
        JR C,LineNumberBad
        LD A,B
        OR C
        JR NZ,LineNumberBad
        BIT 7,(IY+W_FAC+3)
        JR NZ,LineNumberBad
        POP HL
        RET
LineNumberBad:
        JP BadLineNumber

; GotoLine: HL = the line numbered DE; "Undefined line" when there is none.
; The search starts at the running line when DE lies ahead of it.
; Clobbers AF, BC.
GotoLine:
        LD L,(IY+W_LINE)
        LD H,(IY+W_LINE+1)
        LD A,H
        OR L
        JR Z,GotoFirst
        LD A,(HL)
        SUB E
        INC HL
        LD A,(HL)
        DEC HL
        SBC A,D                 ; carry when the running line is below DE
        JR C,GotoSearch
GotoFirst:
        LD HL,LINES
GotoSearch:
        CALL FindLineOn
        RET Z
        JP UndefinedLine

StGoto:
        CALL LineNumber
StGotoTo:
        CALL GotoLine
        JP ExecLine

; GO TO and GO SUB, written with a blank.
StGo:
        RST 08h
        CP TK_TO
        JR NZ,StGoSub
        INC HL
        JR StGoto
StGoSub:
        LD DE,SubWord
        CALL MatchWord
        JP NZ,SyntaxError
StGosub:
        CALL LineNumber
StGosubTo:
        CALL StackRoom
        LD C,(IY+W_LINE)
        LD B,(IY+W_LINE+1)
        PUSH BC                 ; the frame: the line,
        PUSH HL                 ; the text to go back to,
        LD BC,FRAME_GOSUB
        PUSH BC                 ; the marker
        CALL GotoLine
        JP ExecLine

; MatchWord: Z when the letters at DE (the last + 80h) follow at HL (blanks
; skipped); HL behind them then, kept otherwise. Clobbers AF, DE.
MatchWord:
        RST 08h
        PUSH HL
MatchWordNext:
        LD A,(DE)
        AND 7Fh
        CP (HL)
        JR NZ,MatchWordNo
        INC HL
        LD A,(DE)
        INC DE
        RLA
        JR NC,MatchWordNext
        POP AF                  ; the kept place is not needed
        XOR A
        RET
MatchWordNo:
        POP HL
        OR 1
        RET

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
        POP HL
        POP BC
        LD (IY+W_LINE),C
        LD (IY+W_LINE+1),B
        RST 10h                 ; NextStatement
StReturnBad:
        JP ReturnWithoutGosub

; FOR v = a TO b [STEP c]. A loop of v that is still open ends first, with
; those opened inside it, so a loop left by GOTO and entered again does not
; pile up. A loop whose start is already past its limit runs zero times:
; the program goes on behind its NEXT.
StFor:
        CALL ForVariable        ; DE = the variable
        CALL FindFor
        JR NC,StForNew
        LD BC,FOR_BYTES
        ADD IX,BC
        LD SP,IX                ; the old loop and those inside it end
StForNew:
        CALL StackRoom
        LD IX,-FOR_BYTES
        ADD IX,SP
        LD SP,IX                ; room for the frame
        LD (IX+F_VAR),E
        LD (IX+F_VAR+1),D
        PUSH DE
        RST 08h
        CP '='
        JP NZ,SyntaxError
        INC HL
        CALL NumberExpression
        EX (SP),HL
        CALL FpStore            ; the variable = the start
        POP HL
        RST 08h
        CP TK_TO
        JP NZ,SyntaxError
        INC HL
        CALL NumberExpression
        PUSH HL
        LD HL,F_LIMIT+2
        ADD HL,SP
        CALL FpStore
        POP HL
        RST 08h
        CP TK_STEP
        JR NZ,StForOne
        INC HL
        CALL NumberExpression
        JR StForStep
StForOne:
        PUSH HL
        LD HL,FpOne
        RST 28h                 ; FpLoad
        POP HL
StForStep:
        PUSH HL
        LD HL,F_STEP+2
        ADD HL,SP
        CALL FpStore
        POP HL
        LD IX,0
        ADD IX,SP
        LD (IX+F_TEXT),L
        LD (IX+F_TEXT+1),H
        LD A,(IY+W_LINE)
        LD (IX+F_LINE),A
        LD A,(IY+W_LINE+1)
        LD (IX+F_LINE+1),A
        LD (IX+0),LOW FRAME_FOR
        LD (IX+1),HIGH FRAME_FOR
        ; Zero times when the start is already past the limit.
        PUSH HL
        LD L,(IX+F_VAR)
        LD H,(IX+F_VAR+1)
        RST 28h                 ; FpLoad
        CALL LoopEnded
        POP HL
        JP NC,NextStatement
        LD E,(IX+F_VAR)
        LD D,(IX+F_VAR+1)
        LD (IY+W_T1),E
        LD (IY+W_T1+1),D
        LD BC,FOR_BYTES
        ADD IX,BC
        LD SP,IX
        JR SkipLoop

; LoopEnded: C when FAC, the loop variable's value, is past the limit of
; the loop whose frame is at IX, in the direction of its step.
; Clobbers AF, BC, DE, HL.
LoopEnded:
        PUSH IX
        POP HL
        LD DE,F_LIMIT
        ADD HL,DE
        RST 20h                 ; FpArg
        CALL FpCmp              ; the limit against the variable
        BIT 7,(IX+F_STEP+3)
        JR Z,LoopEndedUp
        NEG                     ; counting down: the other way round
LoopEndedUp:
        ADD A,A                 ; C for 0FFh: the limit is below
        RET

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
        CALL ScanText
        OR A
        JR Z,SkipLineEnd
        CP TK_FOR
        JR Z,SkipFor
        CP TK_NEXT
        JR Z,SkipNext
        CP TK_REM
        JR Z,SkipLineEnd
        CP TK_DATA
        JR Z,SkipLineEnd
        JR SkipScan
SkipFor:
        INC (IY+W_T4)
        JR SkipScan
SkipNext:
        RST 08h
        CALL IsLetter
        JR C,SkipNextVariable
        LD A,(IY+W_T4)          ; a bare NEXT closes the innermost
        OR A
        JP Z,NextStatement
        DEC (IY+W_T4)
        JR SkipScan
SkipNextVariable:
        CALL ForVariableName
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
        RST 08h
        CP ','
        JP NZ,NextStatement
        INC HL
        JR StNextList
SkipNextMore:
        RST 08h
        CP ','
        JR NZ,SkipScan
        INC HL
        RST 08h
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
        CALL AtEnd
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
        JP ForWithoutNext

; NEXT [v [,v ...]]: NEXT v continues the loop of v, ending the loops opened
; inside it; a bare NEXT the innermost. A loop ends when its variable passes
; the limit in the direction of the step.
StNext:
        RST 08h
        LD DE,0
        CALL IsLetter
        JR NC,StNextFind
StNextList:
        CALL ForVariableName
StNextFind:
        CALL FindFor
        JR NC,StNextBad
        LD SP,IX                ; the loops inside it end
        PUSH HL
        LD L,(IX+F_VAR)
        LD H,(IX+F_VAR+1)
        PUSH HL
        RST 28h                 ; FpLoad
        PUSH IX
        POP HL
        LD DE,F_STEP
        ADD HL,DE
        RST 20h                 ; FpArg
        CALL FpAdd              ; the variable + the step
        POP HL
        CALL FpStore
        CALL LoopEnded
        POP HL
        JR C,StNextDone
        LD L,(IX+F_LINE)
        LD H,(IX+F_LINE+1)
        LD (IY+W_LINE),L
        LD (IY+W_LINE+1),H
        LD L,(IX+F_TEXT)
        LD H,(IX+F_TEXT+1)
        RST 10h                 ; NextStatement
StNextDone:
        LD BC,FOR_BYTES
        ADD IX,BC
        LD SP,IX
        RST 08h
        CP ','
        JP NZ,NextStatement
        INC HL
        JR StNextList
StNextBad:
        JP NextWithoutFor

; FindFor: IX = the innermost loop's frame of the variable at DE (of any
; variable for DE = 0), looking no further than the latest GOSUB; C when
; there is one. Called from a handler, so the frames start above the
; return address. Clobbers AF, BC.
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
        LD A,(IX+F_VAR)
        CP E
        JR NZ,FindForSkip
        LD A,(IX+F_VAR+1)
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

; StackRoom: fails with "Out of memory" unless STACK_SPARE more bytes fit
; on the stack above its buffers. Clobbers AF.
StackRoom:
        PUSH HL
        PUSH BC
        CALL BufferBase
        LD BC,BUF_SIZE+STACK_SPARE
        ADD HL,BC
        LD B,H
        LD C,L
        LD HL,4
        ADD HL,SP
        OR A
        SBC HL,BC
        POP BC
        POP HL
        RET NC
        JP OutOfMemory

; BufferBase: HL = the buffers at the stack's foot, STACK_SIZE below
; WORKSP. Clobbers F.
BufferBase:
        PUSH BC
        LD HL,(WORKSP)
        LD BC,-STACK_SIZE
        ADD HL,BC
        POP BC
        RET

; ---------------------------------------------------------------- IF, ON, END, STOP, CONT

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
        CALL LineNumber
        POP BC
        DEC B
        JR Z,StOnFound
        INC B
        RST 08h
        CP ','
        JP NZ,NextStatement
        INC HL
        JR StOnItem
StOnFound:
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
        JP Z,StGosubTo
        JP StGotoTo

; SkipStatementEnd: HL = the end of the statement at HL (a colon, ELSE or
; the line's end, outside quotes and numbers). Clobbers AF.
SkipStatementEnd:
        LD A,(HL)
        CALL StatementEnds
        RET Z
        CALL ScanText
        JR SkipStatementEnd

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
        LD A,(IY+W_LINE)
        OR (IY+W_LINE+1)
        JR Z,StoppedDirect
        CALL ContAddress
        LD (IX+0),L
        LD (IX+1),H
        LD (IX+P_CENTRY-P_CONT),E
        LD (IX+P_CENTRY-P_CONT+1),D
        LD A,(IY+W_LINE)
        LD (IX+P_CLINE-P_CONT),A
        LD A,(IY+W_LINE+1)
        LD (IX+P_CLINE-P_CONT+1),A
        LD HL,0
        ADD HL,SP
        LD (IX+P_CSP-P_CONT),L
        LD (IX+P_CSP-P_CONT+1),H
        LD H,B
        LD L,C
        JP BasicMessage
StoppedDirect:
        LD H,B
        LD L,C
        JP BasicError

StCont:
        CALL ContAddress
        LD L,(IX+0)
        LD H,(IX+1)
        LD A,H
        OR L
        JP Z,CannotContinue
        LD C,(IX+P_CLINE-P_CONT)
        LD B,(IX+P_CLINE-P_CONT+1)
        LD (IY+W_LINE),C
        LD (IY+W_LINE+1),B
        LD E,(IX+P_CENTRY-P_CONT)
        LD D,(IX+P_CENTRY-P_CONT+1)
        LD C,(IX+P_CSP-P_CONT)
        LD B,(IX+P_CSP-P_CONT+1)
        PUSH BC
        EX (SP),HL
        LD SP,HL                ; the stack of the stopped program
        LD L,(IX+0)
        LD H,(IX+1)             ; HL = the text
        PUSH DE
        RET                     ; to the entry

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

StClear:
        PUSH HL
        CALL ClearVariables
        LD L,(IY+W_LINE)
        LD H,(IY+W_LINE+1)
        PUSH HL
        CALL DefineAll          ; the functions stay known
        POP HL
        LD (IY+W_LINE),L
        LD (IY+W_LINE+1),H
        POP HL
        RST 10h                 ; RUN [n]: clears the variables and runs from the first line, or from n.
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
        LD (IY+W_T2),E
        LD (IY+W_T2+1),D        ; the last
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
        LD A,(IY+W_T2)
        SUB E
        LD A,(IY+W_T2+1)
        SBC A,D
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
        RST 10h                 ; ListArgument: DE = the line number at HL as digits, if there is one (HL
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

; ---------------------------------------------------------------- tables

; The handlers of the statements, in the order of their tokens.
StatementTable:
        DEFW StPrint, StInput, StIf, StGoto, StGosub, StReturn, StFor, StNext
        DEFW StEnd, StStop, StRem, StLet, StNew, StClear, StRun, StList
        DEFW StData, StRead, StRestore, StOn, StCont, StElse, StDim, StDef
        DEFW StRandomize, StOption, StPoke, StGo, StCls, StBeep, StCall, StAt
        DEFW StPlot, StUnplot, StMon, StSave, StLoad
        IF ($ - StatementTable) / 2 != TK_FUNCTIONS - 80h
        .ERROR the statements and their tokens do not match
        ENDIF

SubWord:
        DEFB "SU", 'B'+80h
