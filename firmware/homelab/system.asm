; Tumo HomeLab 4 system ROM (16 KB, 0000-3FFF).
;
; Boots to a screen with the firmware's name, version and the RAM it found,
; then echoes what is typed at a prompt. Everything that runs once bank 1 is
; selected lives in 0000-1FFF: in the 64 KB setup bank 1 puts RAM over
; 2000-3FFF. The rest of the image is erased (0FFh).
;
; Fixed addresses the emulator relies on: 0000 cold start, 0066 warm start
; (NMI, the Reset key), 067C ReadByte with its RET at 069D, 06AD
; BeginRecording, 06C9 the tape output entry, 06CC WriteByte with its RET at
; 06E2, 179D run the loaded program. 400C-400D is the byte-output vector.
;
; There are no interrupts; the keyboard is scanned once per frame, timed by
; the blanking flag.

        INCLUDE "macros.inc"

; ---------------------------------------------------------------- hardware

IO_ROWS         EQU 0E820h      ; keyboard row r (0-19) at IO_ROWS + r: bits 0-3 keys 4r..4r+3, 0 = down
IO_STATUS       EQU 0E802h      ; bit 0: 1 while the picture is drawn, 0 during blanking
BEEP_HIGH       EQU 0E880h      ; I/O accesses with address bit 7 set ...
BEEP_LOW        EQU 0E800h      ; ... and clear move the beeper
BANK1_PORT      EQU 0FFh        ; any output to a port 80h-0FFh selects bank 1
VIDEO           EQU 0F000h      ; 32 rows of 64 cells
VIDEO_END       EQU 0F800h
ROW_BYTES       EQU 64
RAM_BASE        EQU 4000h
RAM_LIMIT       EQU 0C000h      ; RAM never reaches past this (ROM copy in the 64 KB setup)

; ---------------------------------------------------------------- system variables (4000-4015)

CURSOR          EQU 4000h       ; 2: video address of the cursor cell
UNDER           EQU 4002h       ; 1: the code the cursor covers
STEP            EQU 4003h       ; 1: address step of one column, 1 (64 columns) or 2 (32 columns)
LASTKEY         EQU 4004h       ; 1: matrix index of the key down at the last scan, 0FFh for none
REPEAT          EQU 4005h       ; 1: frames until the held key repeats
RAMTOP          EQU 4006h       ; 2: first address above RAM
PROGEND         EQU 4008h       ; 2: end of the program in the program area
OUTVEC          EQU 400Ch       ; 2: byte-output vector, called with the byte in A
PROGRAM         EQU 4016h       ; the program area

; ---------------------------------------------------------------- codes

CH_BELL         EQU 07h         ; control codes the screen output carries out
CH_LEFT         EQU 08h
CH_TAB          EQU 09h
CH_DOWN         EQU 0Ah
CH_UP           EQU 0Bh
CH_RIGHT        EQU 0Ch
CH_CR           EQU 0Dh
CH_INS          EQU 11h
CH_DEL          EQU 12h
CURSOR_GLYPH    EQU 7Fh         ; the character set's cursor

REPEAT_DELAY    EQU 30          ; frames a key is held before it repeats
REPEAT_RATE     EQU 4           ; frames between repeats

; ---------------------------------------------------------------- entry points

        ORG 0000h
; Cold start, after power-on and restart.
ColdStart:
        DI
        LD IY,ColdInit
        JP Setup

        PADTO 0038h
; RST 38h is not used; a program that runs into erased memory (0FFh) lands
; here and gets the prompt back.
        JP WarmStart

        PADTO 0066h
; Warm start: the NMI that the Reset key raises. Keeps RAM; it never returns
; to the interrupted program, so no RETN.
WarmStart:
        DI
        LD IY,WarmInit
        JP Setup

; Setup: brings the machine into a known state without touching the stack,
; so it works whatever RAM and SP hold. Selects bank 1 when bank 0 hides the
; I/O area, finds the top of RAM and puts the stack there, and detects the
; screen mode.
; In: IY = where to continue. Out: SP = RAMTOP, STEP set. Clobbers AF, BC, HL.
Setup:
        ; A keyboard row reads bits 4-7 as 1 whatever was written to it; RAM
        ; reads back the 0 written (and gets its own byte back afterwards).
        LD HL,IO_ROWS
        LD B,(HL)
        LD (HL),0
        LD A,(HL)
        AND 0F0h
        CP 0F0h
        JR Z,SetupProbe
        LD (HL),B
        OUT (BANK1_PORT),A
SetupProbe:
        ; RAM is the 256-byte pages from 4000 on that take the complement of
        ; their first byte; the byte is put back, so the probe keeps RAM.
        LD HL,RAM_BASE
SetupPage:
        LD A,(HL)
        LD C,A
        CPL
        LD (HL),A
        CP (HL)
        LD (HL),C
        JR NZ,SetupTop
        INC H
        LD A,H
        CP HIGH RAM_LIMIT
        JR NZ,SetupPage
SetupTop:
        LD SP,HL
        LD (RAMTOP),HL
        ; In the 32-column mode F000 and F001 reach the same cell.
        LD HL,VIDEO+1
        LD (HL),0
        DEC L
        LD (HL),H
        INC L
        LD A,(HL)
        LD B,1
        OR A
        JR Z,SetupStep
        INC B
SetupStep:
        LD A,B
        LD (STEP),A
        JP (IY)

ColdInit:
        LD HL,PROGRAM
        LD (PROGEND),HL
WarmInit:
        LD HL,PutChar
        LD (OUTVEC),HL
        LD A,0FFh
        LD (LASTKEY),A
        CALL ClearScreen
        LD HL,BannerText
        CALL PrintString
        LD HL,RamText
        CALL PrintString
        LD HL,(RAMTOP)
        DEC HL
        CALL PrintHex16
        LD A,CH_CR
        CALL Output
Prompt:
        LD A,'>'
        CALL Output
Echo:
        CALL GetKey
        CALL Output
        CP CH_CR
        JR NZ,Echo
        JR Prompt

; ---------------------------------------------------------------- output

; Output: sends A through the byte-output vector (the screen, or the tape
; while recording). Keeps every register, as the vector's targets do.
Output:
        PUSH HL
        LD HL,(OUTVEC)
        EX (SP),HL
        RET

; PrintString: outputs the zero-terminated text at HL.
; Out: HL on the terminating zero. Clobbers AF.
PrintString:
        LD A,(HL)
        OR A
        RET Z
        CALL Output
        INC HL
        JR PrintString

; PrintHex16: outputs HL as four hex digits. Clobbers AF.
PrintHex16:
        LD A,H
        CALL PrintHex8
        LD A,L
; PrintHex8: outputs A as two hex digits. Clobbers AF.
PrintHex8:
        PUSH AF
        RRCA
        RRCA
        RRCA
        RRCA
        CALL PrintDigit
        POP AF
PrintDigit:
        AND 0Fh
        ADD A,'0'
        CP '9'+1
        JR C,PrintDigitOut
        ADD A,'A'-'9'-1
PrintDigitOut:
        JP Output

; ---------------------------------------------------------------- screen

; PutChar: the screen's byte output. Shows the printable code in A (20h and
; up) at the cursor and moves the cursor on, or carries out the control code
; in A; other control codes are ignored. Keeps every register.
PutChar:
        PUSH AF
        PUSH BC
        PUSH DE
        PUSH HL
        CALL HideCursor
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
        CP CH_INS
        JR Z,Insert
        CP CH_DEL
        JR Z,Delete
        CP CH_BELL
        JP Z,Bell
        RET

; Advance: HL = the cell after HL, scrolling when that is past the screen.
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

; Insert: moves the rest of the row one cell right (its last character falls
; off) and blanks the cursor cell. Byte moves between the two addresses of
; one cell in the 32-column mode leave that cell as it is, so the same
; byte-wise move serves both modes.
Insert:
        PUSH HL
        LD A,L
        OR ROW_BYTES-1
        LD E,A
        LD D,H                  ; DE = the row's last address
        SUB L
        JR Z,InsertBlank        ; the cursor is on it
        LD C,A
        LD B,0
        LD H,D
        LD L,E
        DEC HL
        LDDR
InsertBlank:
        POP HL
        LD (HL),' '
        RET

; Delete: removes the cursor's character, moving the rest of the row left,
; and blanks the row's last cell.
Delete:
        PUSH HL
        LD A,L
        OR ROW_BYTES-1
        SUB L
        JR Z,DeleteLast
        LD C,A
        LD B,0
        LD D,H
        LD E,L
        INC HL
        LDIR
        EX DE,HL                ; HL = the row's last address
DeleteLast:
        LD (HL),' '
        POP HL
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
; Clobbers AF, BC, DE, HL.
ClearScreen:
        LD HL,VIDEO
        LD (CURSOR),HL
        LD DE,VIDEO+1
        LD BC,VIDEO_END-VIDEO-1
        LD (HL),' '
        LDIR
        JR ShowCursor

        INCLUDE "cursor.inc"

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

; ---------------------------------------------------------------- keyboard

        INCLUDE "getkey.inc"

; ScanKeys: reads keyboard rows 0-15 (keys 0-63; 64-79 are not connected) at
; IO_ROWS + r. Those addresses have bit 7 clear, so scanning never moves the
; beeper, and miss the blanking flag and tape input addresses.
; Out: D = index of the lowest key down other than SH (9, 10) and ALT (11),
; 0FFh for none; E = 64 while an SH key is down, else 0. Clobbers AF, BC, HL.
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
        LD E,64
ScanNoShift:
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

; WaitFrame: returns at the start of the next blanking interval, so a loop
; around it runs once per frame (50 times a second). Clobbers F, HL.
WaitFrame:
        LD HL,IO_STATUS
WaitDisplay:
        BIT 0,(HL)
        JR Z,WaitDisplay
WaitBlank:
        BIT 0,(HL)
        JR NZ,WaitBlank
        RET

; ---------------------------------------------------------------- tape

        PADTO 067Ch
; ReadByte: reads the next byte from tape. Out: A = the byte, Z set exactly
; when A is 0, C set on success; the signal-level path will clobber the other
; registers. An HTP tape replaces 067C-069C and returns through the RET at
; 069D. The signal-level reader comes with LOAD; until then no byte arrives
; (A = 0, Z, NC).
ReadByte:
        XOR A
        JR ReadByteEnd
        PADTO 069Dh
ReadByteEnd:
        RET

        PADTO 06ADh
; BeginRecording: points the byte-output vector at the tape, then writes the
; leader (256 zero bytes) and the sync byte 0A5h through WriteByte. An HTP
; tape replaces the first six bytes and runs the rest. Clobbers AF, BC, HL.
BeginRecording:
        LD HL,TapeOutput
        LD (OUTVEC),HL
        LD B,0
BeginLeader:
        PUSH BC
        XOR A
        CALL WriteByte
        POP BC
        DJNZ BeginLeader
        LD A,0A5h
        JP WriteByte

        PADTO 06C9h
; TapeOutput: the byte-output vector's target while recording. Three bytes
; that keep A and fall through into WriteByte, so the vector's target stays
; here whatever WriteByte becomes.
TapeOutput:
        NOP
        NOP
        NOP
; WriteByte: writes A to tape, keeping A. An HTP tape replaces 06CC-06E1 and
; returns through the RET at 06E2. The signal-level writer comes with SAVE;
; until then the byte goes nowhere.
WriteByte:
        JR WriteByteEnd
        PADTO 06E2h
WriteByteEnd:
        RET

; ---------------------------------------------------------------- tables

; KeyTable: the code of each matrix key 0-63, then (at +64) with SH down;
; 0 for keys without one.
KeyTable:
        DEFB CH_DOWN, CH_UP, CH_RIGHT, CH_LEFT, ' ', CH_CR, 0, 0        ; 0-7
        DEFB 0, 0, 0, 0, 0, 0, 0, 0                                     ; 8-15: SH, ALT, F1, F2
        DEFB "0123456789"                                               ; 16-25
        DEFB ":;,=.?"                                                   ; 26-31
        DEFB "^a", 0E1h, "bcde", 0E9h                                   ; 32-39: a, á, b-e, é
        DEFB "fghijklmno"                                               ; 40-49
        DEFB 0F3h, 0F6h, "pqrstu", 0FCh                                 ; 50-58: ó, ö, p-u, ü
        DEFB "vwxyz"                                                    ; 59-63
KeyTableShifted:
        DEFB CH_TAB, CH_BELL, CH_DEL, CH_INS, ' ', CH_CR, 0, 0
        DEFB 0, 0, 0, 0, 0, 0, 0, 0
        DEFB 0, "!", 22h, "#$%&'()"                                     ; 16-25: 0 has none
        DEFB "*+<->/"
        DEFB "^A", 0C1h, "BCDE", 0C9h
        DEFB "FGHIJKLMNO"
        DEFB 0D3h, 0D6h, "PQRSTU", 0DCh
        DEFB "VWXYZ"
        IF $ - KeyTable NE 128
        .ERROR the key tables must have 64 entries each
        ENDIF

BannerText:
        DEFB "Tumo "
        INCLUDE "version.inc"
        DEFB CH_CR, 0
RamText:
        DEFB "RAM 4000-", 0

        PADTO 179Dh
; RunProgram: where the emulator's autostart continues after it has put a
; program at 4016. Sets the machine up as the warm start does, keeping RAM,
; and returns to the prompt; running the program comes with the BASIC.
RunProgram:
        DI
        LD IY,WarmInit
        JP Setup

        IF $ > 2000h
        .ERROR code that runs with bank 1 must stay in 0000-1FFF
        ENDIF

        END
