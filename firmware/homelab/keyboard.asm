; The keyboard: a matrix scan once a frame, timed by the blanking flag, with
; debouncing (a key counts once two scans in a row agree), auto-repeat, both
; SH keys and ALT, and the blinking cursor while a key is awaited.

; ReadKey: waits for a key and returns its code in A. Shows the cursor at
; CURSOR, blinking it every BLINK_TIME frames, and takes it away again
; before returning. A held key repeats after REPEAT_DELAY frames, then every
; REPEAT_RATE frames. Clobbers F, BC, DE, HL.
ReadKey:
        CALL ShowCursor
        LD A,BLINK_TIME
        LD (BLINK),A
ReadKeyFrame:
        CALL WaitFrame
        INC (IY+W_FRAMES)       ; time for RND's seed
        LD HL,BLINK
        DEC (HL)
        JR NZ,ReadKeyScan
        LD (HL),BLINK_TIME
        LD A,(CURSHOWN)
        OR A
        JR Z,ReadKeyShow
        CALL HideCursor
        JR ReadKeyScan
ReadKeyShow:
        CALL ShowCursor
ReadKeyScan:
        CALL ScanKeys
        LD HL,PENDING
        LD A,D
        CP (HL)
        LD (HL),A
        JR NZ,ReadKeyFrame      ; still settling
        LD HL,LASTKEY
        CP (HL)
        LD (HL),A
        JR Z,ReadKeyHeld
        INC A
        JR Z,ReadKeyFrame       ; released
        LD A,REPEAT_DELAY
        JR ReadKeyCode
ReadKeyHeld:
        INC A
        JR Z,ReadKeyFrame       ; still none
        LD HL,REPEAT
        DEC (HL)
        JR NZ,ReadKeyFrame
        LD A,REPEAT_RATE
ReadKeyCode:
        LD (REPEAT),A
        CALL KeyCode
        OR A
        JR Z,ReadKeyFrame       ; a key without a code
        JP HideCursor

; KeyCode: A = the code of key D (0-63) in the shift state E (bit 6: SH,
; bit 7: ALT), 0 for none. With ALT the key gives its AltTable code; SH then
; turns a Hungarian small letter (0E0h and up) into its capital, 20h lower
; in the character set. Clobbers F, HL.
KeyCode:
        LD A,D
        BIT 7,E
        JR NZ,KeyCodeAlt
        ADD A,E                 ; the shifted table follows at +64
        LD HL,KeyTable
        JR KeyCodeAt
KeyCodeAlt:
        LD HL,AltTable
        CALL KeyCodeAt
        CP 0E0h
        RET C
        BIT 6,E
        RET Z
        SUB 20h
        RET
; KeyCodeAt: A = the byte at HL + A. Clobbers F, HL.
KeyCodeAt:
        ADD A,L
        LD L,A
        ADC A,H
        SUB L
        LD H,A
        LD A,(HL)
        RET

; ScanKeys: reads keyboard rows 0-15 (keys 0-63; 64-79 are not connected) at
; IO_ROWS + r. Those addresses have bit 7 clear, so scanning never moves the
; beeper, and miss the blanking flag and tape input addresses.
; Out: D = index of the lowest key down other than SH (9, 10) and ALT (11),
; 0FFh for none; E = bit 6 set while an SH key is down, bit 7 while ALT is.
; Clobbers AF, BC, HL.
ScanKeys:
        LD HL,IO_ROWS
        LD DE,0FF00h
        LD C,0                  ; index of the row's first key
ScanRow:
        LD A,(HL)
        CPL
        AND 0Fh
        LD B,A                  ; keys down in this row, bit 0 = key C
        LD A,L
        CP LOW (IO_ROWS+2)
        JR NZ,ScanFirst
        LD A,B                  ; row 2: 8 (not connected), SH, SH, ALT
        AND 06h
        JR Z,ScanNoShift
        SET 6,E
ScanNoShift:
        BIT 3,B
        JR Z,ScanNoAlt
        SET 7,E
ScanNoAlt:
        LD A,B
        AND 01h
        LD B,A
ScanFirst:
        LD A,D
        INC A
        JR NZ,ScanNext          ; a lower key was found already
        LD A,B
        OR A
        JR Z,ScanNext
        LD D,C
ScanBit:
        RRCA
        JR C,ScanNext
        INC D
        JR ScanBit
ScanNext:
        INC L
        LD A,C
        ADD A,4
        LD C,A
        CP 64
        JR NZ,ScanRow
        RET

; BreakPressed: Z set while F1 (BREAK, key 13) is down. Clobbers A.
BreakPressed:
        LD A,(IO_ROWS+3)
        AND 02h
        RET

; BreakReleased: waits until F1 is up, so that a BREAK that stopped
; something does not reach the next line too. Clobbers AF.
BreakReleased:
        CALL BreakPressed
        JR Z,BreakReleased
        RET
