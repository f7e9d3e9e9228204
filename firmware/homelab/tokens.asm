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
        JR C,TokeniseNumber
        CALL IsLetter
        JR C,TokeniseWord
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
        JR NC,Tokenise
        LD (DE),A
        INC DE
        INC HL
        JR TokeniseDigits

; FindKeyword: B = the token of the keyword at HL and HL behind it; C set
; (HL kept) when none starts there. Clobbers AF, DE.
FindKeyword:
        LD DE,Keywords
        LD B,80h
FindKeywordNext:
        LD A,(DE)
        OR A
        SCF
        RET Z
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
        INC B
        JR FindKeywordNext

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

; PrintKeyword: prints the keyword of the token in A. Clobbers AF, B, DE.
PrintKeyword:
        SUB 80h
        LD B,A
        INC B
        LD DE,Keywords
        JR PrintKeywordFind
PrintKeywordSkip:
        LD A,(DE)
        INC DE
        RLA
        JR NC,PrintKeywordSkip
PrintKeywordFind:
        DJNZ PrintKeywordSkip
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

; Keywords, each with its last letter + 80h, in the order of their tokens:
; the statements first (basic.asm's StatementTable), then the functions
; (expression.asm's FunctionTable), then the words within statements.
Keywords:
        DEFB "PRIN", 'T'+80h
        DEFB "INPU", 'T'+80h
        DEFB "I", 'F'+80h
        DEFB "GOT", 'O'+80h
        DEFB "GOSU", 'B'+80h
        DEFB "RETUR", 'N'+80h
        DEFB "FO", 'R'+80h
        DEFB "NEX", 'T'+80h
        DEFB "EN", 'D'+80h
        DEFB "STO", 'P'+80h
        DEFB "RE", 'M'+80h
        DEFB "LE", 'T'+80h
        DEFB "NE", 'W'+80h
        DEFB "CLEA", 'R'+80h
        DEFB "RU", 'N'+80h
        DEFB "LIS", 'T'+80h
        DEFB "CL", 'S'+80h
        DEFB "BEE", 'P'+80h
        DEFB "POK", 'E'+80h
        DEFB "CAL", 'L'+80h
        DEFB "A", 'T'+80h
        DEFB "PLO", 'T'+80h
        DEFB "UNPLO", 'T'+80h
        DEFB "MO", 'N'+80h
        DEFB "SAV", 'E'+80h
        DEFB "LOA", 'D'+80h
        DEFB "AB", 'S'+80h
        DEFB "PEE", 'K'+80h
        DEFB "RN", 'D'+80h
        DEFB "US", 'R'+80h
        DEFB "KE", 'Y'+80h
        DEFB "THE", 'N'+80h
        DEFB "T", 'O'+80h
        DEFB "STE", 'P'+80h
        DEFB "O", 'R'+80h
        DEFB "AN", 'D'+80h
        DEFB "NO", 'T'+80h
        DEFB "MO", 'D'+80h
        DEFB 0
