; The screen: the byte output that prints on it, its control codes, the
; cursor and the bell. Rows are ROW_BYTES apart in video RAM; a column is
; STEP bytes (1 with 64 columns, 2 with 32, where only the odd cells are
; reachable), so the cells of a text that wraps across rows are always STEP
; apart.

; PutChar: the screen's byte output. Shows the printable code in A (20h and
; up) at CURSOR and moves on, or carries out the control code in A; other
; control codes are ignored. Takes the cursor off the screen first: only
; ReadKey shows it. W_COLUMN counts the characters shown since the last CR
; or clearing (up to 255), whatever rows they wrapped across: BASIC's print
; column. Keeps every register.
PutChar:
        PUSH AF
        PUSH BC
        PUSH DE
        PUSH HL
        CALL HideCursor
        LD HL,(CURSOR)
        CP 20h
        JR C,PutControl
        LD (HL),A
        INC (IY+W_COLUMN)
        JR NZ,PutAdvance
        DEC (IY+W_COLUMN)
PutAdvance:
        CALL Advance
PutDone:
        LD (CURSOR),HL
        POP HL
        POP DE
        POP BC
        POP AF
        RET
PutControl:
        ; Each handler takes and returns the cursor address in HL and may
        ; clobber AF, BC, DE; it returns to PutDone.
        LD DE,PutDone
        PUSH DE
        CP CH_CR
        JR Z,NewLine
        CP CH_LEFT
        JR Z,CursorLeft
        CP CH_RIGHT
        JR Z,CursorRight
        CP CH_UP
        JR Z,CursorUp
        CP CH_DOWN
        JR Z,CursorDown
        CP CH_TAB
        JR Z,Tab
        CP CH_CLS
        JP Z,ClearScreenHL
        CP CH_BELL
        JP Z,Bell
        RET

; Advance: HL = the cell after HL, scrolling when that is past the screen.
; Clobbers AF, BC.
Advance:
        LD A,(STEP)
        LD C,A
        LD B,0
        ADD HL,BC
; ScrollIfPast: when HL is past the screen, scrolls and moves HL up a row.
ScrollIfPast:
        LD A,H
        CP HIGH VIDEO_END
        RET NZ
        CALL Scroll
        LD BC,-ROW_BYTES
        ADD HL,BC
        RET

NewLine:
        LD (IY+W_COLUMN),0
        LD A,L
        AND 0C0h
        LD L,A
        LD BC,ROW_BYTES
        ADD HL,BC
        JR ScrollIfPast

; The cursor moves stop at the edges of the screen; left and right wrap
; between rows.
CursorLeft:
        LD A,(STEP)
        LD C,A
        LD B,0
        OR A
        SBC HL,BC
        LD A,H
        CP HIGH VIDEO
        RET NC
        ADD HL,BC
        RET

CursorRight:
        LD A,(STEP)
        LD C,A
        LD B,0
        ADD HL,BC
        LD A,H
        CP HIGH VIDEO_END
        RET NZ
        SBC HL,BC               ; carry is clear: the compare found them equal
        RET

CursorUp:
        LD BC,-ROW_BYTES
        ADD HL,BC
        LD A,H
        CP HIGH VIDEO
        RET NC
        LD BC,ROW_BYTES
        ADD HL,BC
        RET

CursorDown:
        LD BC,ROW_BYTES
        ADD HL,BC
        JR ScrollIfPast

; Tab: moves the cursor to the next column that is a multiple of 8.
Tab:
        LD A,(STEP)
        LD B,A
        ADD A,A
        ADD A,A
        ADD A,A
        SUB B
        LD E,A                  ; 7 * STEP: the address bits of the column within 8
TabNext:
        CALL Advance
        LD A,L
        AND E
        JR NZ,TabNext
        RET

; Scroll: moves the screen up a row and blanks the bottom row. Keeps HL;
; clobbers BC, DE.
Scroll:
        PUSH HL
        LD HL,VIDEO+ROW_BYTES
        LD DE,VIDEO
        LD BC,VIDEO_END-VIDEO-ROW_BYTES
        LDIR
        LD H,D
        LD L,E
        LD (HL),' '
        INC DE
        LD BC,ROW_BYTES-1
        LDIR
        POP HL
        RET

; ClearScreen: blanks the screen and puts the cursor at the top left.
; Out: HL = the cursor address. Clobbers AF, BC, DE.
ClearScreen:
        XOR A
        LD (CURSHOWN),A
ClearScreenHL:
        LD (IY+W_COLUMN),0
        LD HL,VIDEO
        LD (CURSOR),HL
        LD DE,VIDEO+1
        LD BC,VIDEO_END-VIDEO-1
        LD (HL),' '
        LDIR
        LD HL,VIDEO
        RET

; HideCursor: puts back the code the cursor covers, when it is shown.
; Keeps AF; clobbers HL.
HideCursor:
        PUSH AF
        LD HL,CURSHOWN
        LD A,(HL)
        OR A
        JR Z,HideCursorDone
        LD (HL),0
        LD HL,(CURSOR)
        LD A,(UNDER)
        LD (HL),A
HideCursorDone:
        POP AF
        RET

; ShowCursor: covers the cell at CURSOR with the cursor glyph, keeping its
; code in UNDER, when it is not shown yet. Clobbers AF, HL.
ShowCursor:
        LD HL,CURSHOWN
        LD A,(HL)
        OR A
        RET NZ
        LD (HL),1
        LD HL,(CURSOR)
        LD A,(HL)
        LD (UNDER),A
        LD (HL),CURSOR_GLYPH
        RET

; Bell: a 1 kHz beep of 0.1 s. I/O writes move only the beeper, never the
; tape output. Clobbers AF, B, DE.
Bell:
        LD DE,100
BellCycle:
        LD (BEEP_HIGH),A
        CALL BellHalf
        LD (BEEP_LOW),A
        CALL BellHalf
        DEC DE
        LD A,D
        OR E
        JR NZ,BellCycle
        RET
BellHalf:
        LD B,110                ; 110 x 13 cycles: half a period at 3 MHz with the overhead
BellWait:
        DJNZ BellWait
        RET
