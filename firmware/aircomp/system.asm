; Tumo Aircomp system ROM (8 KB, 0000-1FFF).
;
; The Aircomp has no video generator of its own: the picture exists only
; while the processor executes video RAM. Each opcode fetch there draws the
; glyph line of that cell's code and reads as NOP, except the fetch that sees
; the refresh register R at 2, which reads as RST 38h and ends the scan line.
; The display NMI, raised at the start of every frame while enabled, draws the
; 200 scan lines (25 rows of 40 characters, 8 glyph lines each) that way and
; counts the frames. The main program boots to a banner and runs a small
; machine-code monitor on a screen editor.
;
; Map of the ROM:
;   0000  cold start (display NMI off, then Start)
;   0008  RST 08h: PutChar, shows or carries out the code in A
;   0010  RST 10h: GetKey, waits for a key and returns its code in A
;   0038  LineEnd: the RST 38h that ends each scan line; one from outside
;         video RAM (a program running into 0FFh bytes) returns to the
;         monitor
;   0066  DisplayNmi: draws the frame, counts it
;   then  Start and the monitor (monitor.inc), the screen and its editor
;         (screen.inc), the cursor (common), the keyboard (GetKey from
;         common, ScanKeys, WaitFrame), the key tables and the texts.
;   The rest, up to 1FFF, is free (0FFh); the build's symbol file gives the
;   addresses of everything else.
;
; RAM (4000-7FFF): the variables below from 4000, the stack down from 8000.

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
DUMPNEXT        EQU 4008h       ; 2: where a dump without an address starts
LINE            EQU 4010h       ; 41: the line Return hands to the monitor, zero-terminated
BYTES           EQU 4040h       ; 8: the bytes of an enter command, checked before they are stored

; ---------------------------------------------------------------- codes

CH_LEFT         EQU 08h         ; control codes the screen output carries out
CH_DOWN         EQU 0Ah
CH_UP           EQU 0Bh
CH_RIGHT        EQU 0Ch
CH_CR           EQU 0Dh
CH_INS          EQU 11h         ; insert a blank at the cursor
CH_DEL          EQU 12h         ; delete the character under the cursor
CH_RUBOUT       EQU 13h         ; delete the character left of the cursor
CURSOR_GLYPH    EQU 7Fh         ; the character set's cursor

REPEAT_DELAY    EQU 30          ; frames a key is held before it repeats
REPEAT_RATE     EQU 4           ; frames between repeats

; ---------------------------------------------------------------- entry points

        ORG 0000h
; Cold start, after power-on, reset and restart. The display NMI survives a
; reset, so it is switched off until the stack and the screen are ready.
ColdStart:
        LD (IO_NMI_OFF),A
        DI
        JP Start

        PADTO 0008h
        JP PutChar

        PADTO 0010h
        JP GetKey

        PADTO 0038h
; LineEnd: the RST 38h at the end of each scan line lands here, inside the
; display NMI. Registers as DrawLine leaves them: HL = the line's first cell
; in the mirror of its glyph line, DE = the row's first cell in the mirror of
; glyph line 0, B = glyph lines left in the row, C = rows left.
LineEnd:
        POP AF                  ; the return address the RST pushed: A = its high byte
        ADD A,40h               ; carry exactly when it is in video RAM (C000-FFFF)
        JR NC,StrayRst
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
; StrayRst: an RST 38h from outside video RAM, a program that ran into 0FFh
; bytes (erased ROM, the empty 2000-37FF): back to the monitor.
StrayRst:
        JP Stray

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
        LD SP,STACK_TOP
        CALL ClearScreen
        LD A,0FFh
        LD (LASTKEY),A
        LD HL,4000h
        LD (DUMPNEXT),HL
        LD (IO_NMI_ON),A
        LD HL,BannerText
        CALL PrintString
        JP Monitor

        INCLUDE "monitor.inc"
        INCLUDE "screen.inc"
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
; positions of the host keys that press them. The machine has only one
; cursor key and no delete key, so shift gives the other directions: cursor
; up / down, TAB = cursor right / left, END = rub out left / delete under the
; cursor, space / insert a blank.
KeyTable:
        DEFB 0, 0, 0, 0, 0, 0, 0, 0                                     ; 0-7: shift at 0 and 5
        DEFB ' ', '=', 0, CH_RIGHT, 0, CH_CR, 0, CH_RUBOUT              ; 8-15
        DEFB "0123456789"                                               ; 16-25
        DEFB "';,-./`"                                                  ; 26-32
        DEFB "abcdefghijklmnopqrstuvwxyz"                               ; 33-58
        DEFB 0, 0, CH_UP, 0, 0                                          ; 59-63
KeyTableShifted:
        DEFB 0, 0, 0, 0, 0, 0, 0, 0
        DEFB CH_INS, '+', 0, CH_LEFT, 0, CH_CR, 0, CH_DEL
        DEFB ")!@#$%^&*("
        DEFB 22h, ":<_>?~"
        DEFB "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        DEFB 0, 0, CH_DOWN, 0, 0
        IF $ - KeyTable NE 128
        .ERROR the key tables must have 64 entries each
        ENDIF

BannerText:
        DEFB "Tumo "
        INCLUDE "version.inc"
        DEFB " Aircomp", CH_CR, 0

RomEnd:
        IF $ > 2000h
        .ERROR the Aircomp ROM is 8 KB
        ENDIF

        END
