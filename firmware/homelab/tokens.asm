; BASIC's stored form of a line and its way back to the text as typed.
; A line is: its number (2 bytes, low first), its length (1 byte, the whole
; line with these three bytes and the closing 0), the text, 0. In the text,
; outside quotes, a keyword is one byte from 80h on (its token), and a
; number is n (1-31, the characters it was typed with), its value (5 bytes,
; fp.asm's form) and those n characters, so that it is read once, as the
; line is entered, and LIST shows it as typed. Keywords are found anywhere
; (FORI=1TO9 is FOR I = 1 TO 9), except those of this machine's own
; statements (CLS to LOAD), which count only where a statement starts, and
; GO, which counts only before TO or SUB: GO TO and GO SUB are stored as
; GOTO and GOSUB. After REM or ' the rest of the line, and in DATA the
; items, stay as typed; so do blanks everywhere else.

; Tokenise: the stored form, at DE, of the text at HL, ended by a 0, as
; typed: its small letters become capitals outside quotes, remarks and
; DATA. Out: DE behind the stored 0. "Syntax error" for a code from 80h
; on outside quotes, "Line too long" for a number of more than 31
; characters. Clobbers AF, BC, HL, IX, the alternate registers.
Tokenise:
        LD C,1                  ; bit 0: a statement starts here; bit 1: inside a name
TokeniseNext:
        LD A,(HL)
        OR A
        JR Z,TokeniseEnd
        CP ' '
        JR Z,TokeniseBlank
        CP '"'
        JR Z,TokeniseQuote
        CP ':'
        JR Z,TokeniseColon
        CP 27h
        JP Z,TokeniseRest       ; ' is a remark
        CP 80h
        JP NC,SyntaxError
        BIT 1,C
        JR NZ,TokeniseInName
        CP '.'
        JR Z,TokenisePoint
        CALL IsDigit
        JP C,TokeniseNumber
        CP '&'
        JP Z,TokeniseHex
TokeniseInName:
        CALL Upper
        CALL IsLetter
        JR C,TokeniseLetter
        CALL IsDigit
        JR C,TokeniseCopy       ; a name's digit
        LD C,0
TokeniseCopy:
        LD (DE),A
        INC DE
        INC HL
        JR TokeniseNext
TokeniseBlank:
        RES 1,C
        JR TokeniseCopy
TokeniseColon:
        LD C,1
        JR TokeniseCopy
TokeniseEnd:
        LD (DE),A
        INC DE
        RET
TokenisePoint:
        INC HL
        LD A,(HL)
        DEC HL
        CALL IsDigit
        LD A,'.'
        JR NC,TokeniseCopy
        JP TokeniseNumber
TokeniseQuote:
        LD C,0
TokeniseQuoteNext:
        LD (DE),A
        INC DE
        INC HL
        LD A,(HL)
        OR A
        JR Z,TokeniseEnd
        CP '"'
        JR NZ,TokeniseQuoteNext
        JR TokeniseCopy         ; the closing quote
TokeniseLetter:
        PUSH DE
        PUSH BC
        CALL FindKeyword        ; B = the token
        LD A,B
        POP BC
        POP DE
        JR C,TokeniseName
        LD (DE),A
        INC DE
        LD C,0
        CP TK_THEN
        JR Z,TokeniseStatement
        CP TK_ELSE
        JR Z,TokeniseStatement
        CP TK_REM
        JR Z,TokeniseRest
        CP TK_DATA
        JR Z,TokeniseData
        JP TokeniseNext
TokeniseStatement:
        LD C,1
        JP TokeniseNext
TokeniseName:
        LD C,2                  ; a name's letter: digits behind it are its own
        LD A,(HL)
        CALL Upper
        JR TokeniseCopy
TokeniseRest:
        LD A,(HL)
        LD (DE),A
        INC DE
        INC HL
        OR A
        JR NZ,TokeniseRest
        RET
; DATA's items stay as typed, up to a colon outside quotes.
TokeniseData:
        LD B,0                  ; 1 inside quotes
TokeniseDataNext:
        LD A,(HL)
        OR A
        JP Z,TokeniseNext
        CP ':'
        JR NZ,TokeniseDataQuote
        BIT 0,B
        JP Z,TokeniseNext
TokeniseDataQuote:
        CP '"'
        JR NZ,TokeniseDataCopy
        INC B
TokeniseDataCopy:
        LD (DE),A
        INC DE
        INC HL
        JR TokeniseDataNext
; &H and hexadecimal digits: the 16 bits as they are (&HFFFF is -1).
TokeniseHex:
        INC HL
        LD A,(HL)
        DEC HL
        AND 0DFh
        CP 'H'
        LD A,(HL)
        JP NZ,TokeniseCopy
        PUSH BC
        PUSH DE
        PUSH HL
        INC HL
        INC HL
        LD A,(HL)
        CALL HexDigit
        JP C,SyntaxError        ; no digit
        CALL ParseHex           ; 1-4 digits
        JP C,SyntaxError
        PUSH HL
        CALL FpLoadInt
        POP HL
        JR TokeniseValue
TokeniseNumber:
        PUSH BC
        PUSH DE
        PUSH HL
        CALL FpParseUnsigned
; TokeniseValue: FAC goes out as a number typed from the pushed start to
; HL; the stack holds the start, the output and the flags.
TokeniseValue:
        POP BC                  ; the start
        PUSH HL
        OR A
        SBC HL,BC               ; the characters' count
        LD A,H
        OR A
        JP NZ,LineTooLong
        LD A,L
        CP 32
        JP NC,LineTooLong
        POP HL
        POP DE                  ; the output
        PUSH HL                 ; the end
        PUSH BC                 ; the start
        LD (DE),A
        INC DE
        PUSH AF
        EX DE,HL
        CALL FpStore
        EX DE,HL
        POP AF
        POP HL
        LD B,A
TokeniseDigits:
        LD A,(HL)
        LD (DE),A
        INC DE
        INC HL
        DJNZ TokeniseDigits
        POP AF                  ; the end, which HL is at
        POP BC
        LD C,0
        JP TokeniseNext

; FindKeyword: B = the token of the keyword at HL (a letter) and HL
; behind it; C set (HL kept) when none starts there. This machine's own
; statements count only where a statement starts (bit 0 of C), GO only
; before TO or SUB, which it takes with it as the token of GOTO or GOSUB.
; Keeps C. Clobbers AF, DE.
FindKeyword:
        LD DE,Keywords
FindKeywordGroup:
        LD A,(DE)
        INC DE
        OR A
        SCF
        RET Z                   ; no group for the letter: none
        CP 80h
        JR NC,FindKeywordPass
        XOR (HL)
        AND 5Fh                 ; the letter's group, small or capital
        JR NZ,FindKeywordGroup
FindKeywordEntry:
        LD A,(DE)
        CP 80h
        RET C                   ; past the letter's keywords: none (C set)
        LD B,A
        INC DE
        PUSH HL
        INC HL                  ; the first letter is the group's
FindKeywordLetter:
        LD A,(DE)
        XOR (HL)
        AND 5Fh                 ; the same letter, small or capital
        JR NZ,FindKeywordMiss
        LD A,(DE)
        INC DE
        INC HL
        RLA
        JR NC,FindKeywordLetter
        LD A,B
        CP TK_GO
        JR Z,FindKeywordGo
        CP TK_EXTRA
        JR C,FindKeywordFound
        CP TK_FUNCTIONS
        JR NC,FindKeywordFound
        BIT 0,C
        JR NZ,FindKeywordFound
FindKeywordRefused:
        POP HL                  ; a name after all
        SCF
        RET
FindKeywordGo:
        PUSH DE
        LD B,TK_GOTO
        LD DE,ToWord
        CALL MatchWord          ; HL behind TO then
        JR Z,FindKeywordGoWord
        LD B,TK_GOSUB
        LD DE,SubWord
        CALL MatchWord
FindKeywordGoWord:
        POP DE
        JR NZ,FindKeywordRefused
FindKeywordFound:
        POP AF                  ; the saved text is not needed
        OR A
        RET
FindKeywordMiss:
        POP HL
        CALL KeywordPass
        JR FindKeywordEntry
FindKeywordPass:
        CALL KeywordPass
        JR FindKeywordGroup
; KeywordPass: DE behind the letters of a keyword in the table, the last
; with bit 7 set. Clobbers AF.
KeywordPass:
        LD A,(DE)
        INC DE
        RLA
        JR NC,KeywordPass
        RET

; PrintNumber: prints DE as an unsigned decimal number. Clobbers AF, DE,
; IX, FAC, the alternate registers and the work words.
PrintNumber:
        PUSH HL
        PUSH BC
        LD BC,0
        CALL FpLoadLong
        CALL FpPrintDigits
        POP BC
        POP HL
        RET

; ListText: prints the stored text at HL as it was typed. Out: HL on its 0.
; Clobbers AF, B, DE.
ListText:
        LD A,(HL)
        OR A
        RET Z
        INC HL
        CP '"'
        JR Z,ListQuote
        CP 27h
        JR Z,ListRest
        CP 20h
        JR C,ListNumber
        CP 80h
        JR NC,ListKeyword
ListOut:
        RST 18h
        JR ListText
ListQuote:
        RST 18h
        LD A,(HL)
        OR A
        RET Z
        INC HL
        CP '"'
        JR NZ,ListQuote
        JR ListOut
ListNumber:
        LD B,A
        LD A,5                  ; past the value
        CALL AddHLA
ListDigit:
        LD A,(HL)
        INC HL
        RST 18h
        DJNZ ListDigit
        JR ListText
ListKeyword:
        PUSH AF
        PUSH BC
        CALL PrintKeyword
        POP BC
        POP AF
        CP TK_REM
        JR NZ,ListText
        JR ListRestNext
ListRest:
        RST 18h
ListRestNext:
        LD A,(HL)
        OR A
        RET Z
        INC HL
        JR ListRest

; KeywordName: C = the first letter of the keyword of token A and DE =
; its other letters in the table (the last + 80h); "?" for a code that is
; none. Clobbers AF, B.
KeywordName:
        LD B,A
        LD DE,Keywords
KeywordNameFind:
        LD A,(DE)
        INC DE
        OR A
        JR Z,KeywordNameNone
        CP 80h
        JR NC,KeywordNameToken
        LD C,A                  ; a group's letter
        JR KeywordNameFind
KeywordNameToken:
        CP B
        RET Z
        CALL KeywordPass
        JR KeywordNameFind
KeywordNameNone:
        LD C,' '
        LD DE,NoWord
        RET

; PrintKeyword: outputs the keyword of token A. Clobbers AF, BC, DE.
PrintKeyword:
        CALL KeywordName
        LD A,C
        RST 18h
PrintKeywordName:
        LD A,(DE)
        INC DE
        PUSH AF
        AND 7Fh
        RST 18h
        POP AF
        RLA
        JR NC,PrintKeywordName
        RET

; PrepareProgram: after a LOAD or the emulator's autostart, sets PROGEND
; and clears the variables. A program saved by firmware 0.2 (form mark
; 0FFh 01h: lines of number, length, text with its tokens and numbers of
; 2-byte values) or 0.1 (no form mark: lines of number, text as typed, 0)
; is brought into the stored form: it is moved to the top of the free
; memory and each of its lines entered again, from its text. Clobbers AF,
; BC, DE, HL, IX, the alternate registers.
PrepareProgram:
        LD HL,(PROGRAM)
        LD DE,FORM_MARK
        OR A
        SBC HL,DE
        JP Z,FindEnd
        LD HL,(PROGRAM)
        LD DE,FORM_OLD
        OR A
        SBC HL,DE
        LD C,0                  ; 0.1
        LD HL,PROGRAM
        JR NZ,PrepareFindEnd
        INC C                   ; 0.2
        LD HL,LINES
PrepareFindEnd:
        LD A,(HL)
        INC HL
        OR (HL)
        INC HL
        JR Z,PrepareMove        ; HL behind the two zero bytes that end it
        BIT 0,C
        JR Z,PrepareText
        INC HL                  ; the length
PrepareText:
        LD A,(HL)
        INC HL
        CP 20h
        JR NC,PrepareTextByte
        BIT 0,C
        JR Z,PrepareTextByte
        OR A
        JR Z,PrepareTextEnd
        ADD A,2                 ; a 0.2 number: its value and digits
        CALL AddHLA
        JR PrepareText
PrepareTextByte:
        OR A
        JR NZ,PrepareText
PrepareTextEnd:
        PUSH HL
        EX DE,HL
        CALL BufferBase
        OR A
        SBC HL,DE
        POP HL
        JR NC,PrepareFindEnd
        JP NewProgram           ; it runs into the buffers: nothing worth keeping
PrepareMove:
        DEC HL                  ; its last byte
        PUSH BC
        PUSH HL
        LD DE,PROGRAM
        OR A
        SBC HL,DE
        INC HL
        LD B,H
        LD C,L                  ; its size
        CALL BufferBase
        DEC HL
        EX DE,HL
        POP HL
        LDDR
        INC DE                  ; the moved program's start
        POP BC
        BIT 0,C
        JR Z,PrepareMoved
        INC DE                  ; past 0.2's form mark
        INC DE
PrepareMoved:
        PUSH BC
        PUSH DE
        CALL NewProgram
        POP HL
        POP BC
PrepareLine:
        ; HL = an old line, C = 1 for 0.2's form
        LD E,(HL)
        INC HL
        LD D,(HL)
        INC HL
        LD A,D
        OR E
        JP Z,ClearVariables
        PUSH BC
        PUSH DE                 ; its number
        BIT 0,C
        JR Z,PrepareOld
        INC HL
        CALL OldLineText        ; HL = its text as typed, DE behind its 0
        JR PrepareEnter
PrepareOld:
        PUSH HL
PrepareOldEnd:
        LD A,(HL)
        INC HL
        OR A
        JR NZ,PrepareOldEnd
        EX DE,HL
        POP HL
PrepareEnter:
        ; Room: the new program must stay below the old lines yet to come.
        PUSH HL
        LD HL,(PROGEND)
        LD BC,2+255
        ADD HL,BC
        OR A
        SBC HL,DE
        JP NC,OutOfMemory
        POP HL
        POP BC                  ; the number
        PUSH DE                 ; the next old line
        LD D,B
        LD E,C
        CALL EnterLine
        POP HL
        POP BC
        JR PrepareLine

; OldLineText: the text of a 0.2 line whose text starts at HL, as typed,
; into the upper half of the string accumulator. Out: HL = that text, DE
; = behind the old line's 0. Clobbers AF, B.
OldLineText:
        PUSH HL
        CALL BufferBase
        LD DE,BUF_STRINGS+256
        ADD HL,DE
        EX DE,HL                ; where the text goes
        POP HL
        PUSH DE
OldLineNext:
        LD A,(HL)
        INC HL
        OR A
        JR Z,OldLineEnd
        CP '"'
        JR Z,OldLineQuote
        CP 20h
        JR C,OldLineNumber
        CP 80h
        JR NC,OldLineKeyword
OldLineCopy:
        LD (DE),A
        INC DE
        JR OldLineNext
OldLineQuote:
        LD (DE),A
        INC DE
        LD A,(HL)
        OR A
        JR Z,OldLineNext
        INC HL
        CP '"'
        JR Z,OldLineCopy
        JR OldLineQuote
OldLineNumber:
        INC HL                  ; past the value: the digits follow
        INC HL
        LD B,A
OldLineDigit:
        LD A,(HL)
        INC HL
        LD (DE),A
        INC DE
        DJNZ OldLineDigit
        JR OldLineNext
OldLineKeyword:
        PUSH HL
        SUB 80h
        LD HL,OldTokens
        CALL AddHLA
        LD A,(HL)
        PUSH AF
        PUSH DE
        PUSH BC
        CALL KeywordName
        LD A,C
        EX DE,HL
        POP BC
        POP DE
        LD (DE),A               ; the first letter
        INC DE
OldLineLetter:
        LD A,(HL)
        INC HL
        PUSH AF
        AND 7Fh
        LD (DE),A
        INC DE
        POP AF
        RLA
        JR NC,OldLineLetter
        POP AF
        POP HL
        CP TK_REM
        JR NZ,OldLineNext
OldLineRest:
        LD A,(HL)
        INC HL
        LD (DE),A
        INC DE
        OR A
        JR NZ,OldLineRest
        JR OldLineDone
OldLineEnd:
        LD (DE),A
OldLineDone:
        EX DE,HL                ; DE = behind the old line's 0
        POP HL
        RET

; The tokens of firmware 0.2's keywords, from its 80h on.
OldTokens:
        DEFB TK_PRINT, TK_INPUT, TK_IF, TK_GOTO, TK_GOSUB, TK_RETURN, TK_FOR, TK_NEXT
        DEFB TK_END, TK_STOP, TK_REM, TK_LET, TK_NEW, TK_CLEAR, TK_RUN, TK_LIST
        DEFB TK_CLS, TK_BEEP, TK_POKE, TK_CALL, TK_AT, TK_PLOT, TK_UNPLOT, TK_MON
        DEFB TK_SAVE, TK_LOAD, TK_DATA, TK_READ, TK_RESTORE, TK_ON, TK_CONT, TK_ELSE
        DEFB TK_DIM, TK_ABS, TK_PEEK, TK_RND, TK_USR, TK_KEY, TK_LEN, TK_ASC
        DEFB TK_VAL, TK_LEFTS, TK_MIDS, TK_RIGHTS, TK_CHRS, TK_STRS, TK_INKEYS, TK_THEN
        DEFB TK_TO, TK_STEP, TK_OR, TK_AND, TK_NOT, TK_MOD, TK_TAB, TK_SPC

; Keywords by their first letter:
; the letter, then each keyword as its token and its other letters, the
; last + 80h; a keyword that another one starts comes after it. A 0 ends
; them.
Keywords:
        DEFB 'A'
        DEFB TK_ABS, "B", 'S'+80h
        DEFB TK_AND, "N", 'D'+80h
        DEFB TK_ASC, "S", 'C'+80h
        DEFB TK_ATN, "T", 'N'+80h
        DEFB TK_AT, 'T'+80h
        DEFB 'B'
        DEFB TK_BEEP, "EE", 'P'+80h
        DEFB 'C'
        DEFB TK_CALL, "AL", 'L'+80h
        DEFB TK_CHRS, "HR", '$'+80h
        DEFB TK_CLEAR, "LEA", 'R'+80h
        DEFB TK_CLS, "L", 'S'+80h
        DEFB TK_CONT, "ON", 'T'+80h
        DEFB TK_COS, "O", 'S'+80h
        DEFB 'D'
        DEFB TK_DATA, "AT", 'A'+80h
        DEFB TK_DEF, "E", 'F'+80h
        DEFB TK_DIM, "I", 'M'+80h
        DEFB 'E'
        DEFB TK_ELSE, "LS", 'E'+80h
        DEFB TK_END, "N", 'D'+80h
        DEFB TK_EXP, "X", 'P'+80h
        DEFB 'F'
        DEFB TK_FIX, "I", 'X'+80h
        DEFB TK_FN, 'N'+80h
        DEFB TK_FOR, "O", 'R'+80h
        DEFB TK_FRE, "R", 'E'+80h
        DEFB 'G'
        DEFB TK_GOSUB, "OSU", 'B'+80h
        DEFB TK_GOTO, "OT", 'O'+80h
        DEFB TK_GO, 'O'+80h
        DEFB 'I'
        DEFB TK_IF, 'F'+80h
        DEFB TK_INKEYS, "NKEY", '$'+80h
        DEFB TK_INPUT, "NPU", 'T'+80h
        DEFB TK_INSTR, "NST", 'R'+80h
        DEFB TK_INT, "N", 'T'+80h
        DEFB 'K'
        DEFB TK_KEY, "E", 'Y'+80h
        DEFB 'L'
        DEFB TK_LEFTS, "EFT", '$'+80h
        DEFB TK_LEN, "E", 'N'+80h
        DEFB TK_LET, "E", 'T'+80h
        DEFB TK_LIST, "IS", 'T'+80h
        DEFB TK_LOAD, "OA", 'D'+80h
        DEFB TK_LOG, "O", 'G'+80h
        DEFB 'M'
        DEFB TK_MIDS, "ID", '$'+80h
        DEFB TK_MOD, "O", 'D'+80h
        DEFB TK_MON, "O", 'N'+80h
        DEFB 'N'
        DEFB TK_NEW, "E", 'W'+80h
        DEFB TK_NEXT, "EX", 'T'+80h
        DEFB TK_NOT, "O", 'T'+80h
        DEFB 'O'
        DEFB TK_ON, 'N'+80h
        DEFB TK_OPTION, "PTIO", 'N'+80h
        DEFB TK_OR, 'R'+80h
        DEFB 'P'
        DEFB TK_PEEK, "EE", 'K'+80h
        DEFB TK_PLOT, "LO", 'T'+80h
        DEFB TK_POKE, "OK", 'E'+80h
        DEFB TK_POS, "O", 'S'+80h
        DEFB TK_PRINT, "RIN", 'T'+80h
        DEFB 'R'
        DEFB TK_RANDOMIZE, "ANDOMIZ", 'E'+80h
        DEFB TK_READ, "EA", 'D'+80h
        DEFB TK_REM, "E", 'M'+80h
        DEFB TK_RESTORE, "ESTOR", 'E'+80h
        DEFB TK_RETURN, "ETUR", 'N'+80h
        DEFB TK_RIGHTS, "IGHT", '$'+80h
        DEFB TK_RND, "N", 'D'+80h
        DEFB TK_RUN, "U", 'N'+80h
        DEFB 'S'
        DEFB TK_SAVE, "AV", 'E'+80h
        DEFB TK_SGN, "G", 'N'+80h
        DEFB TK_SIN, "I", 'N'+80h
        DEFB TK_SPACES, "PACE", '$'+80h
        DEFB TK_SPC, "P", 'C'+80h
        DEFB TK_SQR, "Q", 'R'+80h
        DEFB TK_STEP, "TE", 'P'+80h
        DEFB TK_STOP, "TO", 'P'+80h
        DEFB TK_STRINGS, "TRING", '$'+80h
        DEFB TK_STRS, "TR", '$'+80h
        DEFB 'T'
        DEFB TK_TAB, "A", 'B'+80h
        DEFB TK_TAN, "A", 'N'+80h
        DEFB TK_THEN, "HE", 'N'+80h
        DEFB TK_TO, 'O'+80h
        DEFB 'U'
        DEFB TK_UNPLOT, "NPLO", 'T'+80h
        DEFB TK_USR, "S", 'R'+80h
        DEFB 'V'
        DEFB TK_VAL, "A", 'L'+80h
        DEFB 0
ToWord:
        DEFB "T", 'O'+80h
NoWord:
        DEFB '?'+80h
