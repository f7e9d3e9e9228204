; Tumo Aircomp system ROM (8 KB, 0000-1FFF).
;
; The Aircomp has no video generator of its own: the picture exists only
; while the processor executes video RAM. Each opcode fetch there draws the
; glyph line of that cell's code and reads as NOP, except the fetch that sees
; the refresh register R at 2, which reads as RST 38h and ends the scan line.
; The display NMI, raised at the start of every frame while enabled, draws the
; 200 scan lines (25 rows of 40 characters, 8 glyph lines each) that way and
; counts the frames; the main program boots to a banner and echoes what is
; typed.

        INCLUDE "macros.inc"

; ---------------------------------------------------------------- hardware

IO_NMI_OFF      EQU 3E00h       ; any access disables the display NMI
IO_NMI_ON       EQU 3F00h       ; any access enables it
IO_KEYS         EQU 3A00h       ; read 3A00 + byte: the lowest 0 bit n of the byte selects row n,
                                ; bits 0-7 = keys 8n..8n+7, 0 = down
VIDEO           EQU 0C000h      ; 1 KB, mirrored every 400h up to 0FFFFh
SCREEN          EQU VIDEO+1     ; row r, column c at SCREEN + 40r + c
COLUMNS         EQU 40
ROWS            EQU 25
SCREEN_END      EQU SCREEN+COLUMNS*ROWS
GLYPH_LINES     EQU 8
GLYPH_LINE_STEP EQU 400h        ; the mirror whose fetches draw the next glyph line
STACK_TOP       EQU 8000h       ; RAM is 4000-7FFF

; ---------------------------------------------------------------- system variables

CURSOR          EQU 4000h       ; 2: video address of the cursor cell
UNDER           EQU 4002h       ; 1: the code the cursor covers
COLUMN          EQU 4003h       ; 1: the cursor's column, 0-39
LASTKEY         EQU 4004h       ; 1: matrix index of the key down at the last scan, 0FFh for none
REPEAT          EQU 4005h       ; 1: frames until the held key repeats
FRAMES          EQU 4006h       ; 1: counted by the display NMI

; ---------------------------------------------------------------- codes

CH_UP           EQU 0Bh         ; control codes the screen output carries out
CH_TAB          EQU 09h
CH_CR           EQU 0Dh
CH_RUBOUT       EQU 7Fh         ; END: erases the character left of the cursor
CURSOR_GLYPH    EQU 7Fh         ; the character set's cursor (never output as a code)

REPEAT_DELAY    EQU 30
REPEAT_RATE     EQU 4

; ---------------------------------------------------------------- entry points

        ORG 0000h
; Cold start, after power-on, reset and restart. The display NMI survives a
; reset, so it is switched off until the stack and the screen are ready.
ColdStart:
        LD (IO_NMI_OFF),A
        DI
        LD SP,STACK_TOP
        JP Start

        PADTO 0038h
; LineEnd: the RST 38h at the end of each scan line lands here, inside the
; display NMI. Registers as DrawLine leaves them: HL = the line's first cell
; in the mirror of its glyph line, DE = the row's first cell in the mirror of
; glyph line 0, B = glyph lines left in the row, C = rows left.
LineEnd:
        POP AF                  ; drop the return address the RST pushed
        LD A,H
        ADD A,HIGH GLYPH_LINE_STEP
        LD H,A
        DEC B
        JP NZ,DrawLine
        LD HL,COLUMNS
        ADD HL,DE
        EX DE,HL
        DEC C
        JP NZ,DrawRow
        JP DisplayDone

        PADTO 0066h
; Display NMI: draws the frame and counts it. Keeps every register but R.
DisplayNmi:
        PUSH AF
        PUSH BC
        PUSH DE
        PUSH HL
        LD DE,SCREEN
        LD C,ROWS
DrawRow:
        LD H,D
        LD L,E
        LD B,GLYPH_LINES
DrawLine:
        ; R keeps bit 7 and counts its low seven bits on every opcode fetch.
        ; The JP's fetch sees 5Ah, the 40 fetches of the line's cells see
        ; 5Bh ... 7Fh, 00h, 01h, 02h: the last one reads as RST 38h.
        LD A,5Ah
        LD R,A
        JP (HL)
DisplayDone:
        LD HL,FRAMES
        INC (HL)
        POP HL
        POP DE
        POP BC
        POP AF
        RETN

Start:
        CALL ClearScreen
        LD A,0FFh
        LD (LASTKEY),A
        LD (IO_NMI_ON),A
        LD HL,BannerText
        CALL PrintString
Prompt:
        LD A,'>'
        CALL PutChar
Echo:
        CALL GetKey
        CALL PutChar
        CP CH_CR
        JR NZ,Echo
        JR Prompt

; ---------------------------------------------------------------- screen

; PrintString: shows the zero-terminated text at HL.
; Out: HL on the terminating zero. Clobbers AF.
PrintString:
        LD A,(HL)
        OR A
        RET Z
        CALL PutChar
        INC HL
        JR PrintString

; PutChar: shows the printable code in A (20h-7Eh, 80h and up) at the cursor
; and moves the cursor on, or carries out the control code in A (CR, TAB,
; cursor up, rubout); other control codes are ignored. Keeps every register.
PutChar:
        PUSH AF
        PUSH BC
        PUSH DE
        PUSH HL
        CALL HideCursor
        CP CH_RUBOUT
        JR Z,PutControl
        CP 20h
        JR C,PutControl
        LD (HL),A
        CALL Advance
PutDone:
        LD (CURSOR),HL
        CALL ShowCursor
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
        CP CH_TAB
        JR Z,Tab
        CP CH_UP
        JR Z,CursorUp
        CP CH_RUBOUT
        JR Z,Rubout
        RET

; Advance: HL = the cell after HL, scrolling when that is past the screen.
Advance:
        INC HL
        LD A,(COLUMN)
        INC A
        CP COLUMNS
        JR C,AdvanceColumn
        XOR A
AdvanceColumn:
        LD (COLUMN),A
; ScrollIfPast: when HL is past the screen, scrolls and moves HL up a row.
ScrollIfPast:
        PUSH HL
        LD DE,SCREEN_END
        OR A
        SBC HL,DE
        POP HL
        RET C
        CALL Scroll
        LD DE,-COLUMNS
        ADD HL,DE
        RET

NewLine:
        LD A,(COLUMN)
        LD E,A
        LD A,COLUMNS
        SUB E
        LD E,A
        LD D,0
        ADD HL,DE
        XOR A
        LD (COLUMN),A
        JR ScrollIfPast

; Tab: moves the cursor to the next column that is a multiple of 8.
Tab:
        CALL Advance
        LD A,(COLUMN)
        AND 7
        JR NZ,Tab
        RET

; CursorUp: one row up, staying on the top row.
CursorUp:
        LD DE,-COLUMNS
        ADD HL,DE
        PUSH HL
        LD DE,SCREEN
        OR A
        SBC HL,DE
        POP HL
        RET NC
        LD DE,COLUMNS
        ADD HL,DE
        RET

; Rubout: erases the character left of the cursor, within the row.
Rubout:
        LD A,(COLUMN)
        OR A
        RET Z
        DEC A
        LD (COLUMN),A
        DEC HL
        LD (HL),' '
        RET

; Scroll: moves the screen up a row and blanks the bottom row. Keeps HL;
; clobbers BC, DE.
Scroll:
        PUSH HL
        LD HL,SCREEN+COLUMNS
        LD DE,SCREEN
        LD BC,COLUMNS*(ROWS-1)
        LDIR
        LD H,D
        LD L,E
        LD (HL),' '
        INC DE
        LD BC,COLUMNS-1
        LDIR
        POP HL
        RET

; ClearScreen: blanks all of video RAM and puts the cursor at the top left.
; Clobbers AF, BC, DE, HL.
ClearScreen:
        LD HL,VIDEO
        LD DE,VIDEO+1
        LD BC,3FFh
        LD (HL),' '
        LDIR
        LD HL,SCREEN
        LD (CURSOR),HL
        XOR A
        LD (COLUMN),A
        JR ShowCursor

        INCLUDE "cursor.inc"

; ---------------------------------------------------------------- keyboard

        INCLUDE "getkey.inc"

; ScanKeys: reads keyboard rows 0-7 (keys 0-63).
; Out: D = index of the lowest key down other than the shift keys 0 and 5,
; 0FFh for none; E = 64 while a shift key is down, else 0. Clobbers AF, BC, HL.
ScanKeys:
        LD HL,IO_KEYS+0FEh
        LD DE,0FF00h
        LD C,0                  ; index of the row's first key
ScanRow:
        LD A,(HL)
        CPL
        LD B,A                  ; keys down in this row, bit 0 = key C
        LD A,C
        OR A
        JR NZ,ScanFirst
        LD A,B
        AND 21h
        JR Z,ScanNoShift
        LD E,64
ScanNoShift:
        LD A,B
        AND 0DEh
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
        RLC L                   ; the row's 0 bit moves up: FE, FD, FB, ... 7F
        LD A,C
        ADD A,8
        LD C,A
        CP 64
        JR NZ,ScanRow
        RET

; WaitFrame: returns once the display NMI has counted the next frame.
; Clobbers AF, HL.
WaitFrame:
        LD HL,FRAMES
        LD A,(HL)
WaitTick:
        CP (HL)
        JR Z,WaitTick
        RET

; ---------------------------------------------------------------- tables

; KeyTable: the code of each matrix key 0-63, then (at +64) with shift down;
; 0 for keys without one. The punctuation keys 26-32 and 9 follow the
; positions of the host keys that press them.
KeyTable:
        DEFB 0, 0, 0, 0, 0, 0, 0, 0                                     ; 0-7: shift at 0 and 5
        DEFB ' ', '=', 0, CH_TAB, 0, CH_CR, 0, CH_RUBOUT                ; 8-15
        DEFB "0123456789"                                               ; 16-25
        DEFB "';,-./`"                                                  ; 26-32
        DEFB "abcdefghijklmnopqrstuvwxyz"                               ; 33-58
        DEFB 0, 0, CH_UP, 0, 0                                          ; 59-63
KeyTableShifted:
        DEFB 0, 0, 0, 0, 0, 0, 0, 0
        DEFB ' ', '+', 0, CH_TAB, 0, CH_CR, 0, CH_RUBOUT
        DEFB ")!@#$%^&*("
        DEFB 22h, ":<_>?~"
        DEFB "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        DEFB 0, 0, CH_UP, 0, 0
        IF $ - KeyTable NE 128
        .ERROR the key tables must have 64 entries each
        ENDIF

BannerText:
        DEFB "Tumo "
        INCLUDE "version.inc"
        DEFB " Aircomp", CH_CR, 0

        IF $ > 2000h
        .ERROR the Aircomp ROM is 8 KB
        ENDIF

        END
