; The line editor. A line is edited in the line buffer (at WORKSP) and shown
; from the cell where editing began, wrapping across rows; its character i
; is at LINESTART + i * STEP. Typed characters are inserted at the cursor;
; the cursor keys move within the line (up to its start, down to its end);
; INS (SH + left, the host's Backspace) deletes left of the cursor, DEL
; (SH + right) under it; TAB inserts blanks up to a multiple of 8; BELL
; beeps; F1 (BREAK) abandons the line.

; ReadLine: edits a line of up to LINEMAX characters from the cursor on.
; Out: HL = the line buffer, zero-terminated; A = the line's length; C set
; when BREAK abandoned it. The cursor is at the start of the row below the
; line. Clobbers BC, DE.
ReadLine:
        CALL HideCursor
        LD HL,(CURSOR)
        LD (LINESTART),HL
        XOR A
        LD (LINELEN),A
        LD (LINEPOS),A
        LD (HL),' '             ; the cell the first character goes to
EditKey:
        LD A,(LINEPOS)
        CALL LineCell
        LD (CURSOR),HL
        CALL ReadKey
        LD HL,EditKey
        PUSH HL
        CP 20h
        JP NC,EditInsert
        CP CH_CR
        JP Z,EditFinish         ; carry clear
        CP CH_BREAK
        JR Z,EditBreak
        LD HL,LINEPOS
        CP CH_LEFT
        JR Z,EditLeft
        CP CH_RIGHT
        JR Z,EditRight
        CP CH_UP
        JR Z,EditHome
        CP CH_DOWN
        JR Z,EditEnd
        CP CH_INS
        JR Z,EditRubOut
        CP CH_DEL
        JR Z,EditDelete
        CP CH_TAB
        JR Z,EditTab
        CP CH_BELL
        JP Z,Bell
        RET

EditBreak:
        SCF
EditFinish:
        POP HL                  ; not back to EditKey
        PUSH AF
        LD A,(LINELEN)
        CALL LineCell
        LD (CURSOR),HL
        LD A,CH_CR
        CALL PutChar
        LD A,(LINELEN)
        CALL LineBuffer
        LD (HL),0
        POP AF
        LD HL,(WORKSP)
        LD A,(LINELEN)
        RET

; The handlers below take HL = LINEPOS and return to EditKey.
EditLeft:
        LD A,(HL)
        OR A
        RET Z
        DEC (HL)
        RET

EditRight:
        LD A,(LINELEN)
        CP (HL)
        RET Z
        INC (HL)
        RET

EditHome:
        LD (HL),0
        RET

EditEnd:
        LD A,(LINELEN)
        LD (HL),A
        RET

EditRubOut:
        LD A,(HL)
        OR A
        RET Z
        DEC (HL)
EditDelete:
        LD A,(LINELEN)
        SUB (HL)
        RET Z                   ; nothing under the cursor at the end
        DEC A
        LD C,A                  ; characters behind the deleted one
        LD A,(LINELEN)
        DEC A
        LD (LINELEN),A
        LD A,(HL)
        CALL LineBuffer
        LD D,H
        LD E,L
        INC HL
        LD A,C
        OR A
        JR Z,EditDeleted
        LD B,0
        LDIR
EditDeleted:
        LD A,(LINEPOS)
        JR EditRedraw

EditTab:
        LD A,(LINELEN)
        CP LINEMAX
        RET NC
        LD A,' '
        CALL EditInsert
        LD A,(LINEPOS)
        AND 07h
        JR NZ,EditTab
        RET

; EditInsert: inserts the character A at the cursor, unless the line is
; full. Clobbers AF, BC, DE, HL.
EditInsert:
        LD B,A
        LD A,(LINELEN)
        CP LINEMAX
        RET NC
        LD HL,LINEPOS
        SUB (HL)
        LD C,A                  ; characters from the cursor on
        LD A,(LINELEN)
        CALL LineBuffer
        LD D,H
        LD E,L
        DEC HL
        LD A,C
        OR A
        JR Z,EditPut
        PUSH BC
        LD B,0
        LDDR
        POP BC
EditPut:
        LD A,B
        LD (DE),A               ; DE = the buffer at the cursor
        LD HL,LINELEN
        INC (HL)
        CALL EditFit
        LD HL,LINEPOS
        LD A,(HL)
        INC (HL)
; EditRedraw: shows the line from its character A on, and a blank behind
; it. Clobbers AF, BC, HL.
EditRedraw:
        LD C,A
EditRedrawNext:
        LD A,(LINELEN)
        CP C
        JR Z,EditRedrawEnd
        LD A,C
        CALL LineBuffer
        LD B,(HL)
        LD A,C
        CALL LineCell
        LD (HL),B
        INC C
        JR EditRedrawNext
EditRedrawEnd:
        LD A,C
        CALL LineCell
        LD (HL),' '
        RET

; EditFit: scrolls the screen (and the line's start with it) until the cell
; behind the line is on the screen. Clobbers AF, BC, DE, HL.
EditFit:
        LD A,(LINELEN)
        CALL LineCell
        LD A,H
        CP HIGH VIDEO_END
        RET C
        CALL Scroll
        LD HL,(LINESTART)
        LD BC,-ROW_BYTES
        ADD HL,BC
        LD (LINESTART),HL
        JR EditFit

; LineBuffer: HL = the address of character A in the line buffer. Clobbers AF.
LineBuffer:
        LD HL,(WORKSP)
; AddHLA: HL = HL + A. Clobbers AF.
AddHLA:
        ADD A,L
        LD L,A
        ADC A,H
        SUB L
        LD H,A
        RET

; LineCell: HL = the video address of character A of the line. Clobbers AF.
LineCell:
        PUSH DE
        LD L,A
        LD H,0
        LD A,(STEP)
        DEC A
        JR Z,LineCellAdd
        ADD HL,HL
LineCellAdd:
        LD DE,(LINESTART)
        ADD HL,DE
        POP DE
        RET
