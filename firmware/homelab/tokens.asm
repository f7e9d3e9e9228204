; BASIC's stored form of a line and its way back to the text as typed.
; A line is: its number (2 bytes, low first), its length (1 byte, the whole
; line with these three bytes and the closing 0), the text, 0. In the text,
; outside quotes, a keyword is one byte from 80h on (its place in Keywords),
; and a number as typed is n (1-31, the digits it has), its value (2
; bytes, 0FFFFh for any above 65534) and the n digits; after REM the rest
; stays as typed. Blanks stay, so LIST shows the line as it was typed.

; Tokenise: the stored form, at DE, of the text at HL (capitals outside
; quotes, ended by a 0). Out: DE behind the stored 0. "Syntax error" for a
; code from 80h on outside quotes. Clobbers AF, BC, HL.
Tokenise:
        LD A,(HL)
        OR A
        JR Z,TokeniseEnd
        CP '"'
        JR Z,TokeniseQuote
        CALL IsDigit
        JP C,TokeniseNumber
        CALL IsLetter
        JR C,TokeniseWord
        CP '&'
        JR Z,TokeniseHex
        CP 80h
        JP NC,SyntaxError
TokeniseCopy:
        LD (DE),A
        INC DE
        INC HL
        JR Tokenise
TokeniseEnd:
        LD (DE),A
        INC DE
        RET
TokeniseQuote:
        LD (DE),A
        INC DE
        INC HL
        LD A,(HL)
        OR A
        JR Z,TokeniseEnd
        CP '"'
        JR Z,TokeniseCopy
        JR TokeniseQuote
TokeniseWord:
        PUSH DE
        CALL FindKeyword
        POP DE
        LD A,(HL)
        JR C,TokeniseCopy       ; a letter of its own: a variable's name
        LD A,B
        LD (DE),A
        INC DE
        CP TK_DATA
        JR Z,TokeniseData
        CP TK_REM
        JR NZ,Tokenise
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
        LD C,0                  ; 1 inside quotes
TokeniseDataNext:
        LD A,(HL)
        OR A
        JP Z,Tokenise
        CP ':'
        JR NZ,TokeniseDataQuote
        BIT 0,C
        JP Z,Tokenise
TokeniseDataQuote:
        CP '"'
        JR NZ,TokeniseDataCopy
        INC C
TokeniseDataCopy:
        LD (DE),A
        INC DE
        INC HL
        JR TokeniseDataNext
; &H and hexadecimal digits: a number like a decimal one, its characters
; as typed with the &H; its value is the 16 bits as they are (&HFFFF = -1).
TokeniseHex:
        INC HL
        LD A,(HL)
        DEC HL
        CP 'H'
        LD A,(HL)
        JP NZ,TokeniseCopy
        PUSH HL
        INC HL
        INC HL
        PUSH DE
        CALL ParseHex           ; 1-4 digits
        JP C,SyntaxError
        LD B,D
        LD C,E
        POP DE
        LD A,L
        POP HL
        SUB L                   ; the characters, with the &H
        LD (DE),A
        INC DE
        PUSH AF
        LD A,C
        LD (DE),A
        INC DE
        LD A,B
        LD (DE),A
        INC DE
        POP AF
        LD B,A
TokeniseHexCopy:
        LD A,(HL)
        LD (DE),A
        INC DE
        INC HL
        DJNZ TokeniseHexCopy
        JP Tokenise

TokeniseNumber:
        LD B,0
        PUSH HL
TokeniseCount:
        LD A,(HL)
        CALL IsDigit
        JR NC,TokeniseCounted
        INC B
        INC HL
        JR TokeniseCount
TokeniseCounted:
        POP HL
        LD A,B
        CP 20h
        JR NC,TokeniseDigits    ; too many digits to count: kept as typed (too big anyway)
        LD (DE),A
        INC DE
        PUSH HL
        PUSH DE
        CALL ParseNumber
        LD B,D
        LD C,E
        POP DE
        POP HL
        LD A,C
        LD (DE),A
        INC DE
        LD A,B
        LD (DE),A
        INC DE
TokeniseDigits:
        LD A,(HL)
        CALL IsDigit
        JP NC,Tokenise
        LD (DE),A
        INC DE
        INC HL
        JR TokeniseDigits

; FindKeyword: B = the token of the keyword at HL (a letter) and HL
; behind it; C set (HL kept) when none starts there. Clobbers AF, DE.
FindKeyword:
        PUSH HL
        LD A,(HL)
        SUB 'A'
        ADD A,A
        LD E,A
        LD D,0
        LD HL,KeywordIndex
        ADD HL,DE
        LD E,(HL)
        INC HL
        LD D,(HL)               ; the letter's first keyword
        POP HL
        LD A,D
        OR E
        SCF
        RET Z
FindKeywordEntry:
        LD A,(DE)
        OR A
        SCF
        RET Z
        LD B,A
        INC DE
        LD A,(DE)
        AND 7Fh
        CP (HL)
        SCF
        RET NZ                  ; past the letter's keywords
        PUSH HL
FindKeywordLetter:
        LD A,(DE)
        AND 7Fh
        CP (HL)
        JR NZ,FindKeywordMiss
        LD A,(DE)
        INC DE
        INC HL
        RLA
        JR NC,FindKeywordLetter
        POP AF                  ; the saved text pointer is not needed
        OR A
        RET
FindKeywordMiss:
        POP HL
FindKeywordSkip:
        LD A,(DE)
        INC DE
        RLA
        JR NC,FindKeywordSkip
        JR FindKeywordEntry

; ListText: prints the stored text at HL as it was typed. Out: HL on its 0.
; Clobbers AF, B, DE.
ListText:
        LD A,(HL)
        OR A
        RET Z
        INC HL
        CP '"'
        JR Z,ListQuote
        CP 20h
        JR C,ListNumber
        CP 80h
        JR NC,ListKeyword
        CALL Output
        JR ListText
ListQuote:
        CALL Output
        LD A,(HL)
        OR A
        RET Z
        INC HL
        CP '"'
        JR NZ,ListQuote
        CALL Output
        JR ListText
ListNumber:
        INC HL                  ; past the value
        INC HL
        LD B,A
ListDigit:
        LD A,(HL)
        INC HL
        CALL Output
        DJNZ ListDigit
        JR ListText
ListKeyword:
        PUSH AF
        CALL PrintKeyword
        POP AF
        CP TK_REM
        JR NZ,ListText
ListRest:
        LD A,(HL)
        OR A
        RET Z
        INC HL
        CALL Output
        JR ListRest

; PrintKeyword: prints the keyword of the token in A ("?" for a code that
; is none). Clobbers AF, B, DE.
PrintKeyword:
        LD B,A
        LD DE,Keywords
PrintKeywordFind:
        LD A,(DE)
        INC DE
        OR A
        JR Z,PrintKeywordNone
        CP B
        JR Z,PrintKeywordLetter
PrintKeywordSkip:
        LD A,(DE)
        INC DE
        RLA
        JR NC,PrintKeywordSkip
        JR PrintKeywordFind
PrintKeywordNone:
        LD A,'?'
        JP Output
PrintKeywordLetter:
        LD A,(DE)
        INC DE
        PUSH AF
        AND 7Fh
        CALL Output
        POP AF
        RLA
        JR NC,PrintKeywordLetter
        RET

; PrepareProgram: after a LOAD or the autostart's load, sets PROGEND and
; brings a program of firmware 0.1 (no form mark: lines of number, text
; as typed, 0) into the stored form: it is moved to the top of the free
; memory and each of its lines entered again. Clobbers AF, BC, DE, HL.
PrepareProgram:
        LD HL,(PROGRAM)
        LD DE,FORM_MARK
        OR A
        SBC HL,DE
        JP Z,FindEnd
        LD HL,PROGRAM
PrepareFindEnd:
        LD A,(HL)
        INC HL
        OR (HL)
        INC HL
        JR Z,PrepareMove        ; HL behind the two zero bytes that end it
PrepareText:
        LD A,(HL)
        INC HL
        OR A
        JR NZ,PrepareText
        PUSH HL
        EX DE,HL
        CALL ArrayBase
        OR A
        SBC HL,DE
        POP HL
        JR NC,PrepareFindEnd
        JP NewProgram           ; it runs into the stack: nothing worth keeping
PrepareMove:
        DEC HL                  ; its last byte
        PUSH HL
        LD DE,PROGRAM
        OR A
        SBC HL,DE
        INC HL
        LD B,H
        LD C,L                  ; its size
        CALL ArrayBase
        DEC HL
        EX DE,HL
        POP HL
        LDDR
        INC DE                  ; the moved program's start
        LD (IY+W_T1),E
        LD (IY+W_T1+1),D
        CALL NewProgram
        LD L,(IY+W_T1)
        LD H,(IY+W_T1+1)
        LD (IY+W_ALOW),L        ; the lines entered stop short of it
        LD (IY+W_ALOW+1),H
PrepareLine:
        LD E,(HL)
        INC HL
        LD D,(HL)
        INC HL
        LD A,D
        OR E
        RET Z
        CALL EnterLine
        LD L,(IY+W_T1)
        LD H,(IY+W_T1+1)
        INC HL
        INC HL
PrepareSkip:
        LD A,(HL)
        INC HL
        OR A
        JR NZ,PrepareSkip
        LD (IY+W_T1),L
        LD (IY+W_T1+1),H
        JR PrepareLine

; Keywords by their first letter (KeywordIndex has each letter's first),
; each as its token, then its letters with the last + 80h; a 0 ends them.
Keywords:
KeywordsA:
        DEFB TK_ABS, "AB", 'S'+80h
        DEFB TK_AND, "AN", 'D'+80h
        DEFB TK_ASC, "AS", 'C'+80h
        DEFB TK_AT, "A", 'T'+80h
KeywordsB:
        DEFB TK_BEEP, "BEE", 'P'+80h
KeywordsC:
        DEFB TK_CALL, "CAL", 'L'+80h
        DEFB TK_CHRS, "CHR", '$'+80h
        DEFB TK_CLEAR, "CLEA", 'R'+80h
        DEFB TK_CLS, "CL", 'S'+80h
        DEFB TK_CONT, "CON", 'T'+80h
KeywordsD:
        DEFB TK_DATA, "DAT", 'A'+80h
        DEFB TK_DIM, "DI", 'M'+80h
KeywordsE:
        DEFB TK_ELSE, "ELS", 'E'+80h
        DEFB TK_END, "EN", 'D'+80h
KeywordsF:
        DEFB TK_FOR, "FO", 'R'+80h
KeywordsG:
        DEFB TK_GOSUB, "GOSU", 'B'+80h
        DEFB TK_GOTO, "GOT", 'O'+80h
KeywordsI:
        DEFB TK_IF, "I", 'F'+80h
        DEFB TK_INKEYS, "INKEY", '$'+80h
        DEFB TK_INPUT, "INPU", 'T'+80h
KeywordsK:
        DEFB TK_KEY, "KE", 'Y'+80h
KeywordsL:
        DEFB TK_LEFTS, "LEFT", '$'+80h
        DEFB TK_LEN, "LE", 'N'+80h
        DEFB TK_LET, "LE", 'T'+80h
        DEFB TK_LIST, "LIS", 'T'+80h
        DEFB TK_LOAD, "LOA", 'D'+80h
KeywordsM:
        DEFB TK_MIDS, "MID", '$'+80h
        DEFB TK_MOD, "MO", 'D'+80h
        DEFB TK_MON, "MO", 'N'+80h
KeywordsN:
        DEFB TK_NEW, "NE", 'W'+80h
        DEFB TK_NEXT, "NEX", 'T'+80h
        DEFB TK_NOT, "NO", 'T'+80h
KeywordsO:
        DEFB TK_ON, "O", 'N'+80h
        DEFB TK_OR, "O", 'R'+80h
KeywordsP:
        DEFB TK_PEEK, "PEE", 'K'+80h
        DEFB TK_PLOT, "PLO", 'T'+80h
        DEFB TK_POKE, "POK", 'E'+80h
        DEFB TK_PRINT, "PRIN", 'T'+80h
KeywordsR:
        DEFB TK_READ, "REA", 'D'+80h
        DEFB TK_REM, "RE", 'M'+80h
        DEFB TK_RESTORE, "RESTOR", 'E'+80h
        DEFB TK_RETURN, "RETUR", 'N'+80h
        DEFB TK_RIGHTS, "RIGHT", '$'+80h
        DEFB TK_RND, "RN", 'D'+80h
        DEFB TK_RUN, "RU", 'N'+80h
KeywordsS:
        DEFB TK_SAVE, "SAV", 'E'+80h
        DEFB TK_SPC, "SP", 'C'+80h
        DEFB TK_STEP, "STE", 'P'+80h
        DEFB TK_STOP, "STO", 'P'+80h
        DEFB TK_STRS, "STR", '$'+80h
KeywordsT:
        DEFB TK_TAB, "TA", 'B'+80h
        DEFB TK_THEN, "THE", 'N'+80h
        DEFB TK_TO, "T", 'O'+80h
KeywordsU:
        DEFB TK_UNPLOT, "UNPLO", 'T'+80h
        DEFB TK_USR, "US", 'R'+80h
KeywordsV:
        DEFB TK_VAL, "VA", 'L'+80h
        DEFB 0
KeywordIndex:
        DEFW KeywordsA, KeywordsB, KeywordsC, KeywordsD, KeywordsE, KeywordsF, KeywordsG
        DEFW 0, KeywordsI, 0, KeywordsK, KeywordsL, KeywordsM, KeywordsN
        DEFW KeywordsO, KeywordsP, 0, KeywordsR, KeywordsS, KeywordsT, KeywordsU
        DEFW KeywordsV, 0, 0, 0, 0
