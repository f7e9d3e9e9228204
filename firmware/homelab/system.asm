; Tumo HomeLab 4 system ROM (16 KB, 0000-3FFF).
;
; Boots to a screen with the firmware's name, version and the RAM it found,
; and runs the BASIC: basic.asm (lines, the interpreter's loop, GOTO, GOSUB,
; FOR, NEXT), control.asm (the other statements that steer), program.asm
; (housekeeping, errors), expression.asm (expressions, variables, arrays),
; statements.asm, strings.asm, tokens.asm (the stored form of lines), and the
; numbers: fp.asm (arithmetic), decimal.asm (decimal text), functions.asm and
; power.asm.
; Its MON command enters the machine-code monitor (monitor.asm), whose BA
; returns. Lines are typed through the line editor (editor.asm). In the
; 64 KB setup bank 1 puts RAM over 2000-3FFF; every start copies the upper
; half's code into it (CopyUpper), so it runs at its own address in every
; setup. The rest of the image is erased (0FFh).
;
; ROM map (the assembler's symbol file has every address):
;   0000        cold start                      (fixed)
;   0008-0037   RST 08h SkipSpaces, RST 10h NextStatement, RST 18h Output,
;               RST 20h FpArg, RST 28h FpLoad, RST 30h the number pushed last
;   0038        RST 38h: a breakpoint; erased memory run into meets it
;   0066        warm start, the NMI of the Reset key (fixed); Setup, Init,
;               CopyUpper, the boot screen, output and hex printing, then
;               screen.asm, keyboard.asm and BASIC's numbers
;   0600-0620   services for the extension ROM: JP PrintString, PrintCR,
;               PrintBlank, PrintHex16, PrintHex8, SkipBlanks, NeedHex,
;               NeedEnd, Range, BadArgument, BreakPressed (fixed; extension.inc)
;   067C-069D   ReadByte (calls SignalReadByte), RET at 069D (fixed; HTP traps 067C-069C)
;   06AD-06C8   BeginRecording                  (fixed; HTP replaces 06AD-06B2)
;   06C9-06E2   tape output entry, WriteByte (calls SignalWriteByte), RET at
;               06E2 (fixed; HTP traps 06CC-06E1)
;   06E3        key tables (plain, SH, ALT), banner texts, then editor.asm,
;               monitor.asm, records.asm, tape.asm, fp.asm, program.asm,
;               power.asm
;   179D        run the loaded program          (fixed), then basic.asm,
;               debug.asm (registers, breakpoints, G), control.asm
;   2000        the upper half: the rest of BASIC, disasm.asm (U)
; Small routines fill the room between the fixed places: AtEnd and
; ZeroValue among the RSTs, fpregs.asm and IsLetter before 0066,
; fpmoves.asm and IndexExpression behind the services, CacheFind behind
; ReadByte's RET, IsDigit behind BeginRecording, WaitFrame (the key reader's
; frame clock) behind control.asm.
;
; System variables: 4000-4015 (below); the work area of WORKSIZE bytes at
; the top of RAM (WORKSP, kept in IY) holds the line buffer, LOAD's state
; and BASIC's running state; the stack grows down from WORKSP, with BASIC's
; buffers at its foot (STACK_SIZE below WORKSP) and the string heap below.
; 400C-400D is the byte-output vector; the BASIC program starts at 4016.
;
; Extension ROM (extension.asm, D000-DFFF, mapped only in the 64 KB setup
; with bank 1 and in the 16 KB setup): the monitor's V and FI look for its
; signature "Tumo HomeLab 4 extension ROM " at D000 and jump through its
; entry table (D03F the number of entries, D040 a JP each: 0 V, 1 FI);
; without it they print "Needs the extension ROM". The extension calls back
; through the services at 0600.
;
; There are no interrupts; the keyboard is scanned once per frame, timed by
; the blanking flag.

        INCLUDE "macros.inc"
        INCLUDE "extension.inc"

; ---------------------------------------------------------------- hardware

IO_ROWS         EQU 0E820h      ; keyboard row r (0-19) at IO_ROWS + r: bits 0-3 keys 4r..4r+3, 0 = down
IO_STATUS       EQU 0E802h      ; bit 0: 1 while the picture is drawn, 0 during blanking
BEEP_HIGH       EQU 0E880h      ; I/O accesses with address bit 7 set ...
BEEP_LOW        EQU 0E800h      ; ... and clear move the beeper
BANK1_PORT      EQU 0FFh        ; any output to a port 80h-0FFh selects bank 1
BANK0_PORT      EQU 00h         ; and to a port 00h-7Fh bank 0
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
WORKSP          EQU 400Ah       ; 2: the work area below the stack's top; the line buffer starts it
OUTVEC          EQU 400Ch       ; 2: byte-output vector, called with the byte in A
PENDING         EQU 400Eh       ; 1: key index of the last scan, for debouncing
BLINK           EQU 400Fh       ; 1: frames until the cursor blinks
CURSHOWN        EQU 4010h       ; 1: nonzero while the cursor glyph covers the cell at CURSOR
LINELEN         EQU 4011h       ; 1: length of the line being edited
LINEPOS         EQU 4012h       ; 1: the editor's cursor position in the line
LINESTART       EQU 4013h       ; 2: video address of the line's first character
TAPESTATE       EQU 4015h       ; 1: the tape reader: TAPE_SEARCH, TAPE_RESYNC or TAPE_LOCKED
TAPE_SEARCH     EQU 0           ; looking for a byte's marker
TAPE_RESYNC     EQU 1           ; looking for the marker of a record's next byte
TAPE_LOCKED     EQU 2           ; in step with the bytes of a record

; ---------------------------------------------------------------- codes

PROGRAM         EQU 4016h       ; the program area: the form mark, then the lines
FORM_MARK       EQU 02FFh       ; bytes 0FFh, 02h: firmware 1.0's stored form
FORM_OLD        EQU 01FFh       ; 0FFh, 01h: firmware 0.2's (0.1 had no mark)
LINES           EQU PROGRAM+2

; Tokens: statements from 80h (basic.asm's StatementTable; those from
; TK_EXTRA on are known only where a statement starts), functions with
; numbers (expression.asm's FunctionTable), functions with strings, then the
; words within statements.
TK_PRINT        EQU 080h
TK_INPUT        EQU 081h
TK_IF           EQU 082h
TK_GOTO         EQU 083h
TK_GOSUB        EQU 084h
TK_RETURN       EQU 085h
TK_FOR          EQU 086h
TK_NEXT         EQU 087h
TK_END          EQU 088h
TK_STOP         EQU 089h
TK_REM          EQU 08Ah
TK_LET          EQU 08Bh
TK_NEW          EQU 08Ch
TK_CLEAR        EQU 08Dh
TK_RUN          EQU 08Eh
TK_LIST         EQU 08Fh
TK_DATA         EQU 090h
TK_READ         EQU 091h
TK_RESTORE      EQU 092h
TK_ON           EQU 093h
TK_CONT         EQU 094h
TK_ELSE         EQU 095h
TK_DIM          EQU 096h
TK_DEF          EQU 097h
TK_RANDOMIZE    EQU 098h
TK_OPTION       EQU 099h
TK_POKE         EQU 09Ah
TK_GO           EQU 09Bh
TK_CLS          EQU 09Ch        ; TK_EXTRA: statements only where a statement starts
TK_BEEP         EQU 09Dh
TK_CALL         EQU 09Eh
TK_AT           EQU 09Fh
TK_PLOT         EQU 0A0h
TK_UNPLOT       EQU 0A1h
TK_MON          EQU 0A2h
TK_SAVE         EQU 0A3h
TK_LOAD         EQU 0A4h
TK_ABS          EQU 0A5h        ; TK_FUNCTIONS: numbers from numbers
TK_ATN          EQU 0A6h
TK_COS          EQU 0A7h
TK_EXP          EQU 0A8h
TK_FIX          EQU 0A9h
TK_INT          EQU 0AAh
TK_LOG          EQU 0ABh
TK_RND          EQU 0ACh
TK_SGN          EQU 0ADh
TK_SIN          EQU 0AEh
TK_SQR          EQU 0AFh
TK_TAN          EQU 0B0h
TK_PEEK         EQU 0B1h
TK_USR          EQU 0B2h
TK_FRE          EQU 0B3h        ; TK_ANYARG: these take any argument
TK_POS          EQU 0B4h
TK_KEY          EQU 0B5h        ; TK_NOARG: no argument
TK_LEN          EQU 0B6h        ; TK_STRARG: numbers from strings
TK_ASC          EQU 0B7h
TK_VAL          EQU 0B8h
TK_INSTR        EQU 0B9h
TK_LEFTS        EQU 0BAh        ; TK_STRFN: strings
TK_MIDS         EQU 0BBh
TK_RIGHTS       EQU 0BCh
TK_CHRS         EQU 0BDh
TK_STRS         EQU 0BEh
TK_STRINGS      EQU 0BFh
TK_SPACES       EQU 0C0h
TK_INKEYS       EQU 0C1h
TK_THEN         EQU 0C2h        ; TK_WORDS
TK_TO           EQU 0C3h
TK_STEP         EQU 0C4h
TK_OR           EQU 0C5h
TK_AND          EQU 0C6h
TK_NOT          EQU 0C7h
TK_MOD          EQU 0C8h
TK_TAB          EQU 0C9h
TK_SPC          EQU 0CAh
TK_FN           EQU 0CBh
TK_LAST         EQU 0CBh
TK_EXTRA        EQU TK_CLS
TK_FUNCTIONS    EQU TK_ABS
TK_STRFN        EQU TK_LEFTS
TK_WORDS        EQU TK_THEN

CH_BREAK        EQU 03h         ; F1: stops a program, a tape wait or a line
CH_BELL         EQU 07h         ; control codes the screen output carries out
CH_LEFT         EQU 08h
CH_TAB          EQU 09h
CH_DOWN         EQU 0Ah
CH_UP           EQU 0Bh
CH_RIGHT        EQU 0Ch
CH_CR           EQU 0Dh
CH_INS          EQU 11h         ; key codes only: the editor's rub-out and delete
CH_DEL          EQU 12h
CH_CLS          EQU 1Ch         ; clears the screen
CURSOR_GLYPH    EQU 7Fh         ; the character set's cursor

REPEAT_DELAY    EQU 30          ; frames a key is held before it repeats
REPEAT_RATE     EQU 4           ; frames between repeats
BLINK_TIME      EQU 25          ; frames the cursor stays shown or hidden
LINEMAX         EQU 96          ; characters in an edited line

; The work area: WORKSIZE bytes at WORKSP, the top of RAM; IY points there.
; WORKSP is 256 - WORKSIZE past a page, so its low byte is WS_LOW and the
; page block (from WORKSP + 128 on, beyond IY's reach) is addressed as the
; page of WORKSP and WS_LOW + the offset.
WORKSIZE        EQU 192
WS_LOW          EQU (256 - WORKSIZE) AND 0FFh
                                ; 0-96: the line buffer (LINEMAX and its 0)
W_TYPE          EQU 97          ; 1: BASIC: the type of the value worked out: 0 number, 1 string
W_FRAMES        EQU 98          ; 1: frames counted while keys are awaited, for RANDOMIZE
W_COLUMN        EQU 99          ; 1: the print column: characters output since the last CR
W_SP            EQU 100         ; 2: the stack pointer a failing LOAD returns with
W_NAME          EQU 102         ; 2: the name LOAD looks for
W_SUM           EQU 104         ; 1: LOAD's check byte so far
W_SKIP          EQU 105         ; 1: 1 while LOAD reads past a record of another name
W_LINE          EQU 106         ; 2: BASIC: the running line's start, 0 in direct mode
W_STOP          EQU 108         ; 2: BASIC: the string accumulator's top
W_T1            EQU 110         ; 2, 2, 2, 2: work words of a statement or command
W_T2            EQU 112
W_T3            EQU 114
W_T4            EQU 116
W_FAC           EQU 118         ; 5: the floating-point accumulator (fp.asm); a string's
                                ;    text address and length while W_TYPE is 1
W_FSIGN         EQU 123         ; 1: the sign of a result being worked out
W_ARYTAB        EQU 124         ; 2: BASIC: the arrays' start, behind the variables
W_STREND        EQU 126         ; 2: BASIC: behind the arrays
P_FRETOP        EQU 128         ; 2: the page block: the string heap's lowest text
P_DPTR          EQU 130         ; 2: READ's place in the DATA (0: from the start)
P_DLINE         EQU 132         ; 2: its line
P_DMODE         EQU 134         ; 1: 1 while READ's place is inside a DATA statement
P_BASE          EQU 135         ; 1: OPTION BASE, 0 or 1
P_CONT          EQU 136         ; 2: where CONT goes on (0: it cannot); StCont reads these four in order
P_CLINE         EQU 138         ; 2: its line
P_CSP           EQU 140         ; 2: its stack
P_CENTRY        EQU 142         ; 2: the entry CONT goes on at
P_SEED          EQU 144         ; 4: RND's state
        IF P_SEED + 4 > WORKSIZE
        .ERROR the page block does not fit the work area
        ENDIF
STACK_SIZE      EQU 1888        ; bytes below WORKSP for the stack and, at its foot, the buffers:
BUF_REGS        EQU 0           ; the monitor's registers (debug.asm, 32 bytes),
BUF_TOKENS      EQU 32          ; a line's stored form (256),
BUF_STRINGS     EQU 288         ; the string accumulator (512),
BUF_CACHE       EQU 800         ; BASIC's name cache (512, two pages: expression.asm)
BUF_SIZE        EQU 1312
CACHE_PAGE      EQU (STACK_SIZE - BUF_CACHE - WS_LOW) / 256 ; its first page's distance below WORKSP's
        IF (WS_LOW - STACK_SIZE + BUF_CACHE) AND 0FFh
        .ERROR the name cache does not start a page
        ENDIF
BUF_END_PAGE    EQU (STACK_SIZE - BUF_SIZE - WS_LOW) / 256 ; the buffers' end's page's distance below WORKSP's
        IF (WS_LOW - STACK_SIZE + BUF_SIZE) AND 0FFh
        .ERROR the buffers do not end at a page
        ENDIF

; ---------------------------------------------------------------- entry points

        ORG 0000h
; Cold start, after power-on and restart.
ColdStart:
        DI
        LD IY,ColdInit
        JP Setup

        PADTO 0008h
; RST 08h, SkipSpaces: moves HL past blanks. Out: A = the character there.
SkipSpaces:
        LD A,(HL)
        CP ' '
        RET NZ
        INC HL
        JR SkipSpaces

        PADTO 0010h
; RST 10h: a statement's handler goes on to the next statement (the
; return address the RST pushed is dropped).
        INC SP
        INC SP
        JP NextStatement

        PADTO 0018h
; RST 18h, Output: sends A through the byte-output vector (the screen, or
; the tape while recording). Keeps every register, as the vector's targets
; do.
Output:
        PUSH HL
        LD HL,(OUTVEC)
        EX (SP),HL
        RET

        PADTO 0020h
; RST 20h: FpArg. RST 28h: FpLoad.
        JP FpArg
; AtEnd: Z when HL is at the two zero bytes that end the program. Keeps
; HL. Clobbers A.
AtEnd:
        LD A,(HL)
        INC HL
        OR (HL)
        DEC HL
        RET
        PADTO 0028h
        JP FpLoad
ZeroValue:
        DEFB 0, 0, 0, 0, 0      ; a missing variable's value (expression.asm): 0 or ""
        PADTO 0030h
; RST 30h: ARG = the number its caller pushed last.
        LD HL,2
        ADD HL,SP
        JP FpArg

        PADTO 0038h
; RST 38h: a breakpoint (debug.asm); a program that runs into erased memory
; (0FFh) lands here too and stops in the monitor.
        JP Breakpoint

        INCLUDE "fpregs.asm"

; IsLetter: C set when A is a capital letter.
IsLetter:
        CP 'A'
        CCF
        RET NC
        CP 'Z'+1
        RET

        PADTO 0066h
; Warm start: the NMI that the Reset key raises. Keeps RAM; it never returns
; to the interrupted program, so no RETN.
WarmStart:
        DI
        LD IY,WarmInit
        JP Setup

; Setup: brings the machine into a known state without touching the stack,
; so it works whatever RAM and SP hold. Selects bank 1 when bank 0 hides the
; I/O area, finds the top of RAM, puts the work area at its top and the
; stack below, and detects the screen mode.
; In: IY = where to continue. Out: SP = WORKSP, STEP set. Clobbers AF, BC, HL.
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
        LD (RAMTOP),HL
        LD BC,-WORKSIZE
        ADD HL,BC
        LD (WORKSP),HL
        LD SP,HL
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
        CALL Init
        CALL SeedAddress
        LD BC,0
        LD D,B
        LD E,B
        CALL RndStore           ; RND's sequence from its first number
        CALL NewProgram
        JP Basic
WarmInit:
        CALL Init
        CALL CheckVariables
        JP Basic

; Init: the byte output, the upper half of the ROM where bank 1 hides it,
; the work area pointer, the keyboard and tape state, and the boot screen
; with the banner. Clobbers AF, BC, DE, HL.
Init:
        LD HL,PutChar           ; the output first: the copy takes a few frames
        LD (OUTVEC),HL
        CALL CopyUpper
        LD IY,(WORKSP)
        LD A,0FFh
        LD (LASTKEY),A
        LD (PENDING),A
        XOR A
        LD (TAPESTATE),A
        CALL ClearScreen
        LD HL,BannerText
        CALL PrintString
        LD HL,RamText
        CALL PrintString
        LD HL,(RAMTOP)
        DEC HL
        CALL PrintHex16
        JP PrintCR

; CopyUpper: in the 64 KB setup bank 1 puts RAM over 2000-3FFF; the code of
; the ROM's upper half is copied into it, so that it runs at its own
; address in every setup. Bank 0 shows the ROM (and RAM from 4000 on, where
; the copy passes through a 256-byte buffer at the stack's foot). Clobbers
; AF, BC, DE, HL.
CopyUpper:
        LD HL,UPPER
        LD A,(HL)
        LD C,A
        CPL
        LD (HL),A
        CP (HL)
        LD (HL),C
        RET NZ                  ; ROM there: nothing to do
CopyPage:
        PUSH HL
        OUT (BANK0_PORT),A
        CALL BufferBase
        EX DE,HL
        POP HL
        PUSH HL
        LD BC,256
        LDIR
        OUT (BANK1_PORT),A
        POP DE
        PUSH DE
        CALL BufferBase
        LD BC,256
        LDIR
        POP HL
        INC H
        LD A,H
        CP HIGH (UPPER_END + 255)
        JR NZ,CopyPage
        RET

; ---------------------------------------------------------------- output

; PrintString: outputs the zero-terminated text at HL.
; Out: HL on the terminating zero. Clobbers AF.
PrintString:
        LD A,(HL)
        OR A
        RET Z
        CALL Output
        INC HL
        JR PrintString

; PrintCR, PrintBlank: output a CR, a blank. Clobber AF.
PrintCR:
        LD A,CH_CR
        JP Output
PrintBlank:
        LD A,' '
        JP Output

; FreshLine: outputs a CR unless the screen's cursor is at a row's start.
; Clobbers AF.
FreshLine:
        LD A,(CURSOR)
        AND ROW_BYTES-1
        RET Z
        JR PrintCR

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

        INCLUDE "screen.asm"
        INCLUDE "keyboard.asm"
        INCLUDE "decimal.asm"
        INCLUDE "fpconst.asm"

; ---------------------------------------------------------------- services

        PADTO SERVICES
; The services the extension ROM calls, at fixed addresses (extension.inc).
        JP PrintString
        JP PrintCR
        JP PrintBlank
        JP PrintHex16
        JP PrintHex8
        JP SkipBlanks
        JP NeedHex
        JP NeedEnd
        JP Range
        JP BadArgument
        JP BreakPressed
        IF $ != SERVICES_END
        .ERROR the service table does not match extension.inc
        ENDIF

        INCLUDE "fpmoves.asm"

; IndexExpression: DE = the number at HL rounded, 0-32767 ("Bad index"
; otherwise). Clobbers AF, BC, IX.
IndexExpression:
        CALL NumberExpression
        PUSH HL
        CALL FpToInt
        POP HL
        JP C,BadIndex
        BIT 7,D
        JP NZ,BadIndex
        RET

; ---------------------------------------------------------------- tape

        PADTO 067Ch
; ReadByte: reads the next byte from tape. Out: A = the byte, Z set exactly
; when A is 0, C set on success (A = 0, Z, NC: BREAK, or the signal stopped
; inside a record; A = 0FFh, NZ, NC: the HTP tape's file has ended);
; clobbers BC, DE, HL on the signal path. An HTP tape replaces 067C-069C
; and returns through the RET at 069D, keeping the other registers.
ReadByte:
        CALL SignalReadByte
        JR ReadByteEnd
        PADTO 069Dh
ReadByteEnd:
        RET

; CacheFind: the entry of BASIC's name cache (expression.asm) for the place
; HL in the text. Out: DE = the entry + 1, Z when it holds HL. Clobbers AF.
CacheFind:
        LD A,L
        AND 0FEh
        ADD A,A                 ; C for the second page
        LD E,A
        LD A,(WORKSP+1)
        ADC A,256-CACHE_PAGE
        LD D,A
        LD A,(DE)
        CP H
        INC DE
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

; IsDigit: C set when A is a decimal digit.
IsDigit:
        CP '0'
        CCF
        RET NC
        CP '9'+1
        RET

        PADTO 06C9h
; TapeOutput: the byte-output vector's target while recording. Three bytes
; that keep A and fall through into WriteByte, so the vector's target stays
; here whatever WriteByte becomes.
TapeOutput:
        NOP
        NOP
        NOP
; WriteByte: writes A to tape, keeping every register but F; C set when the
; tape took the byte. An HTP tape replaces 06CC-06E1 and returns through the
; RET at 06E2, with NC for a byte it did not take (no recording, or one that
; cannot reach its file; from the first refused byte to the recording's end).
WriteByte:
        CALL SignalWriteByte
        JR WriteByteEnd
        PADTO 06E2h
WriteByteEnd:
        RET

; ---------------------------------------------------------------- tables

; KeyTable: the code of each matrix key 0-63, then (at +64) with SH down;
; 0 for keys without one.
KeyTable:
        DEFB CH_DOWN, CH_UP, CH_RIGHT, CH_LEFT, ' ', CH_CR, 0, 0        ; 0-7
        DEFB 0, 0, 0, 0, 0, CH_BREAK, 0, 0                              ; 8-15: SH, ALT, F1, F2
        DEFB "0123456789"                                               ; 16-25
        DEFB ":;,=.?"                                                   ; 26-31
        DEFB "^a", 0E1h, "bcde", 0E9h                                   ; 32-39: a, á, b-e, é
        DEFB "fghijklmno"                                               ; 40-49
        DEFB 0F3h, 0F6h, "pqrstu", 0FCh                                 ; 50-58: ó, ö, p-u, ü
        DEFB "vwxyz"                                                    ; 59-63
KeyTableShifted:
        DEFB CH_TAB, CH_BELL, CH_DEL, CH_INS, ' ', CH_CR, 0, 0
        DEFB 0, 0, 0, 0, 0, CH_BREAK, 0, 0
        DEFB 0, "!", 22h, "#$%&'()"                                     ; 16-25: 0 has none
        DEFB "*+<->/"
        DEFB "^A", 0C1h, "BCDE", 0C9h
        DEFB "FGHIJKLMNO"
        DEFB 0D3h, 0D6h, "PQRSTU", 0DCh
        DEFB "VWXYZ"
; AltTable: the codes with ALT: block graphics (80h + the quarters lit) on
; the digits and : ; , = . ?, box drawing on a-h and j-l, the Hungarian
; letters the keys lack: i gives í, u ú, ö ő, ü ű (with SH their capitals),
; and the ASCII characters they lack: p-t give @ [ \ ] _, v-z ` { | } ~.
AltTable:
        DEFB 0, 0, 0, 0, ' ', 0, 0, 0                                   ; 0-7
        DEFB 0, 0, 0, 0, 0, CH_BREAK, 0, 0                              ; 8-15
        DEFB 80h, 81h, 82h, 83h, 84h, 85h, 86h, 87h, 88h, 89h           ; 16-25: 0-9
        DEFB 8Ah, 8Bh, 8Ch, 8Dh, 8Eh, 8Fh                               ; 26-31
        DEFB 0, 90h, 0, 91h, 92h, 93h, 94h, 0                           ; 32-39: ^ a á b c d e é
        DEFB 95h, 96h, 97h, 0EDh, 98h, 99h, 9Ah, 0, 0, 0                ; 40-49: f-o
        DEFB 0, 0F5h, "@[", 5Ch, "]_", 0FAh, 0FBh                       ; 50-58: ó ö p-u ü
        DEFB "`{|}~"                                                    ; 59-63: v-z
        IF $ - KeyTable NE 192
        .ERROR the key tables must have 64 entries each
        ENDIF

BannerText:
        DEFB "Tumo "
        INCLUDE "version.inc"
        DEFB CH_CR, 0
RamText:
        DEFB "RAM 4000-", 0

        INCLUDE "editor.asm"
        INCLUDE "monitor.asm"
        INCLUDE "records.asm"
        INCLUDE "tape.asm"
        INCLUDE "fp.asm"
        INCLUDE "program.asm"
        INCLUDE "power.asm"

        PADTO 179Dh
; RunProgram: where the emulator's autostart continues after it has put a
; program at 4016. Sets the machine up as the warm start does, keeping RAM,
; brings the program into the stored form and runs it.
RunProgram:
        DI
        LD IY,RunInit
        JP Setup
RunInit:
        CALL Init
        CALL PrepareProgram
        JP BasicRun

        INCLUDE "basic.asm"
        INCLUDE "debug.asm"
        INCLUDE "control.asm"

; WaitFrame: returns at the start of the next blanking interval (within
; WAIT_SPIN loop steps), so a loop around it runs once per frame (50 times a
; second). It spins between its looks at the flag: an emulator pays several
; times more for a read of the I/O area than for a loop step, and an idle
; machine spends its whole frame here. Clobbers F, HL.
WAIT_SPIN       EQU 16
WaitFrame:
        PUSH BC
        LD HL,IO_STATUS
WaitDisplay:
        LD B,WAIT_SPIN
WaitDisplaySpin:
        DJNZ WaitDisplaySpin
        BIT 0,(HL)
        JR Z,WaitDisplay
WaitBlank:
        LD B,WAIT_SPIN
WaitBlankSpin:
        DJNZ WaitBlankSpin
        BIT 0,(HL)
        JR NZ,WaitBlank
        POP BC
        RET

; ---------------------------------------------------------------- the upper half

        PADTO 2000h
UPPER:
        INCLUDE "expression.asm"
        INCLUDE "strings.asm"
        INCLUDE "statements.asm"
        INCLUDE "tokens.asm"
        INCLUDE "functions.asm"
        INCLUDE "disasm.asm"
UPPER_END:
        IF $ > 4000h
        .ERROR the ROM is full
        ENDIF

        END
