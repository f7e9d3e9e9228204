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
F_TEXT          EQU 14          ; and its line, the place of the NEXT
F_LINE          EQU 16          ; that last closed it (0 in the high byte:
F_NEXT          EQU 18          ; none yet) and the length of that NEXT's
F_SKIP          EQU 20          ; name
FOR_BYTES       EQU 22
STACK_SPARE     EQU 192         ; bytes kept free below the stack's lowest frame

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
        CALL CacheClear         ; the buffer holds another line's names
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
        CALL BytesToEnd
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
        CALL VariablesStart
        ADD HL,BC               ; the new end, behind its end marker
        EX DE,HL
        CALL BufferBase         ; the variables go: all memory up to the buffers
        OR A
        SBC HL,DE
        JP C,OutOfMemory
        POP DE
        PUSH DE
        CALL BytesToEnd         ; from there
        LD HL,(PROGEND)
        LD E,(IY+W_T3)
        LD D,0
        PUSH HL
        ADD HL,DE
        LD (PROGEND),HL
        INC HL
        EX DE,HL                ; the new last byte
        POP HL
        INC HL                  ; the old one
        LDDR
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
        ADD A,A
        ADD A,LOW StatementTable
        LD E,A
        LD D,HIGH StatementTable ; the table lies within a page
        EX DE,HL
        LD A,(HL)
        INC L
        LD H,(HL)
        LD L,A
        EX DE,HL
        PUSH DE
        RET                     ; to the handler, HL behind the keyword
ExecPlain:
        DEC HL
        ADD A,80h
        CALL IsLetter
        JP C,StLetHere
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

; MoreItems: behind an item of a statement's list: HL past the comma when
; one follows; otherwise on to the next statement (the return address
; dropped).
MoreItems:
        RST 08h
        CP ','
        JR NZ,MoreItemsNone
        INC HL
        RET
MoreItemsNone:
        POP AF
        RST 10h                 ; NextStatement

; NextStatement: where a statement ends: a colon or the line's end.
NextStatement:
        RST 08h
        OR A
        JR Z,EndOfLine
        CP ':'
        JR Z,ExecNext
        CP TK_ELSE
        JR Z,EndOfLine          ; behind a THEN part: the ELSE part is skipped
        CP 27h                  ; a remark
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

; RunningLine: HL = the running line's start; Z in direct mode (0).
; Clobbers A.
RunningLine:
        LD L,(IY+W_LINE)
        LD H,(IY+W_LINE+1)
        LD A,H
        OR A
        RET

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
        INC HL
        OR A
        RET Z
        CP '"'
        JR NZ,ScanQuote
        JR ScanText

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
        CALL AddHLA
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
        CALL RunningLine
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
        CALL LineTarget
        EX DE,HL
        JP ExecLine

; LineTarget: DE = the start of the line whose number is written at HL, HL
; behind the number; "Undefined line" when there is none. The name cache
; (expression.asm) keeps the answer for the number's place. Clobbers AF,
; BC.
LineTarget:
        RST 08h
        CALL CacheFind
        JR NZ,LineTargetFind
        EX DE,HL
        LD C,(HL)
        INC L
        LD B,(HL)
        INC L
        LD A,(HL)               ; the number's length in the text
        ADD A,E
        LD L,A
        LD A,D
        ADC A,0
        LD H,A
        LD D,B
        LD E,C
        RET
LineTargetFind:
        PUSH DE                 ; the cache entry
        PUSH HL                 ; the number's place
        CALL LineNumber
        PUSH HL
        CALL GotoLine
        EX DE,HL                ; DE = the line
        POP HL
        POP BC
        LD A,L
        SUB C                   ; the number's length
        EX (SP),HL              ; HL = the entry, the text kept
        LD (HL),E
        INC L
        LD (HL),D
        INC L
        LD (HL),A
        DEC L
        DEC L
        DEC L
        LD (HL),B               ; the place's page: the entry is whole
        POP HL
        RET

StGosub:
        CALL LineTarget
; StGosubLine: GOSUB to the line at DE, back to the text at HL.
StGosubLine:
        CALL StackRoom
        LD C,(IY+W_LINE)
        LD B,(IY+W_LINE+1)
        PUSH BC                 ; the frame: the line,
        PUSH HL                 ; the text to go back to,
        LD BC,FRAME_GOSUB
        PUSH BC                 ; the marker
        EX DE,HL
        JP ExecLine

; MatchWord: Z when the letters at DE (the last + 80h) follow at HL (blanks
; skipped); HL behind them then, kept otherwise. Clobbers AF, DE.
MatchWord:
        RST 08h
        PUSH HL
MatchWordNext:
        LD A,(DE)
        XOR (HL)
        AND 5Fh                 ; the same letter, small or capital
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
        LD (IX+F_NEXT+1),0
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
        CALL MoreItems
        JP StNextList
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
        CALL RunningLine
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
        ; Quickly: the innermost loop, when the NEXT at this place closed it
        ; last time.
        LD IX,0
        ADD IX,SP
        CALL FrameAt
        JR NC,StNextSearch
        LD A,(IX+0)
        CP LOW FRAME_FOR
        JR NZ,StNextSearch
        LD A,(IX+F_NEXT)
        CP L
        JR NZ,StNextSearch
        LD A,(IX+F_NEXT+1)
        CP H
        JR NZ,StNextSearch
        LD A,(IX+F_SKIP)
        ADD A,L
        LD L,A
        JR NC,StNextStep
        INC H
        JR StNextStep
StNextSearch:
        LD (IY+W_T3),L          ; the place
        LD (IY+W_T3+1),H
        LD DE,0
        LD A,(HL)
        CALL IsLetter
        CALL C,ForVariableName
        CALL FindFor
        JR NC,StNextBad
        LD A,(IY+W_LINE+1)
        OR A
        JR Z,StNextStep         ; a direct line's place does not last
        LD A,(IY+W_T3)
        LD (IX+F_NEXT),A
        LD A,(IY+W_T3+1)
        LD (IX+F_NEXT+1),A
        LD A,L
        SUB (IY+W_T3)
        LD (IX+F_SKIP),A
StNextStep:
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
        LD E,(IX+F_LINE)
        LD D,(IX+F_LINE+1)
        LD L,(IX+F_TEXT)
        LD H,(IX+F_TEXT+1)
        LD A,(HL)
        OR A
        JR NZ,StNextBody
        LD A,D
        OR E
        JR Z,StNextBody
        EX DE,HL                ; the FOR ends its line: on with the next
        CALL SkipLine
        JP ExecLine
StNextBody:
        LD (IY+W_LINE),E
        LD (IY+W_LINE+1),D
        RST 10h                 ; NextStatement
StNextDone:
        LD BC,FOR_BYTES
        ADD IX,BC
        LD SP,IX
        CALL MoreItems
        JP StNext
; StNextList: NEXT goes on with the variable at HL.
StNextList:
        CALL ForVariableName
        CALL FindFor
        JR NC,StNextBad
        JR StNextStep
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
        PUSH IX
        POP BC
        LD A,C
        CP WS_LOW
        SCF
        RET NZ                  ; not WORKSP, whose low byte is WS_LOW
        LD A,(WORKSP+1)
        CP B
        RET Z                   ; NC: the base
        SCF
        RET

; StackRoom: fails with "Out of memory" unless STACK_SPARE more bytes fit
; on the stack above its buffers, which end at the start of a page.
; Clobbers AF.
StackRoom:
        PUSH HL
        LD HL,4-STACK_SPARE     ; the caller's stack pointer - the spare
        ADD HL,SP
        LD A,(WORKSP+1)
        SUB BUF_END_PAGE        ; the page the buffers end at
        CP H
        POP HL
        RET C
        RET Z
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

; FindEnd: sets PROGEND from the stored lines; a program that runs into
; the buffers, or holds a line too short to be one, is dropped.
; Clobbers AF, BC, DE, HL.
FindEnd:
        LD HL,LINES
FindEndNext:
        CALL AtEnd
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
        CALL BufferBase
        OR A
        SBC HL,DE
        POP HL
        JR NC,FindEndNext
        JP NewProgram
FindEndDone:
        LD (PROGEND),HL
        JP ClearVariables

; HeapBottom: HL = the string heap's lowest text. Keeps every register but
; HL.
HeapBottom:
        PUSH AF
        LD HL,(WORKSP)
        LD L,WS_LOW+P_FRETOP
        LD A,(HL)
        INC HL
        LD H,(HL)
        LD L,A
        POP AF
        RET

; SetHeapBottom: the heap's lowest text = DE. Keeps every register but HL.
SetHeapBottom:
        LD HL,(WORKSP)
        LD L,WS_LOW+P_FRETOP
        LD (HL),E
        INC HL
        LD (HL),D
        RET

; ---------------------------------------------------------------- tables

; The handlers of the statements, in the order of their tokens.
StatementTable:
        DEFW StPrint, StInput, StIf, StGoto, StGosub, StReturn, StFor, StNext
        DEFW StEnd, StStop, StRem, StLet, StNew, StClear, StRun, StList
        DEFW StData, StRead, StRestore, StOn, StCont, StElse, StDim, StDef
        DEFW StRandomize, StOption, StPoke, SyntaxError, StCls, StBeep, StCall, StAt
        DEFW StPlot, StUnplot, StMon, StSave, StLoad
        IF ($ - StatementTable) / 2 != TK_FUNCTIONS - 80h
        .ERROR the statements and their tokens do not match
        ENDIF
        IF StatementTable / 256 != ($ - 1) / 256
        .ERROR the statements' table crosses a page
        ENDIF

SubWord:
        DEFB "SU", 'B'+80h
