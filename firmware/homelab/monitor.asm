; The machine-code monitor (prompt *). A command is one or two letters followed by
; hexadecimal arguments, separated by blanks or commas:
;   D [a [b]]   dump a-b (64 bytes without b) in hex and as characters;
;               without a on behind the last dump
;   E a x ...   enter the bytes x ... from a on
;   F a b x     fill a-b with x
;   C a b d     copy a-b to d (overlapping ranges too)
;   G [a]       go to a; a RET comes back with the registers shown;
;               without a on from the last breakpoint (RST 38h, debug.asm)
;   U a [n]     list n instructions (8 without n) from a (disasm.asm)
;   L [name]    load the next record from tape, or the one named
;   S a b name  save a-b to tape as a record called name
;   B           beep
;   CL          clear the screen
;   H           help
;   V a b d     compare a-b with d on (in the extension ROM)
;   FI a b x .. find the bytes or "text" x ... in a-b (in the extension ROM)
;   BA          back to BASIC, keeping its program
; Errors name what was wrong and return to the prompt.

; Monitor: the monitor's prompt loop. Never returns.
Monitor:
        LD SP,(WORKSP)
        LD IY,(WORKSP)
        LD HL,PutChar
        LD (OUTVEC),HL
        CALL FreshLine
        LD A,'*'
        CALL Output
        CALL ReadLine
        JR C,Monitor
        LD DE,Monitor
        PUSH DE                 ; every command returns to the prompt
        CALL SkipBlanks
        OR A
        RET Z                   ; an empty line
        CALL Upper
        LD D,A
        INC HL
        LD A,(HL)
        CALL Upper
        LD E,0
        CP 'A'
        JR C,MonitorFind
        CP 'Z'+1
        JR NC,MonitorFind
        LD E,A
        INC HL
MonitorFind:
        EX DE,HL                ; HL = the command's letters, DE = the rest of the line
        LD IX,MonitorCommands
MonitorNext:
        LD A,(IX+0)
        OR A
        JR Z,MonitorUnknown
        CP H
        JR NZ,MonitorSkip
        LD A,(IX+1)
        CP L
        JR Z,MonitorRun
MonitorSkip:
        INC IX
        INC IX
        INC IX
        INC IX
        JR MonitorNext
MonitorRun:
        LD L,(IX+2)
        LD H,(IX+3)
        PUSH HL
        EX DE,HL                ; HL = the arguments
        RET
MonitorUnknown:
        LD HL,UnknownText
        JR MonitorError

; BadArgument: the error for a missing, malformed or out-of-range argument.
BadArgument:
        LD HL,BadArgumentText
; MonitorError: prints the message at HL on a line of its own and returns
; to the prompt, whatever the stack holds.
MonitorError:
        CALL FreshLine
        CALL PrintString
        JP Monitor

MonitorCommands:
        DEFB 'D', 0
        DEFW MonDump
        DEFB 'E', 0
        DEFW MonEnter
        DEFB 'F', 0
        DEFW MonFill
        DEFB 'C', 0
        DEFW MonCopy
        DEFB 'G', 0
        DEFW MonGo
        DEFB 'L', 0
        DEFW MonLoad
        DEFB 'S', 0
        DEFW MonSave
        DEFB 'B', 0
        DEFW MonBeep
        DEFB 'C', 'L'
        DEFW MonClear
        DEFB 'H', 0
        DEFW MonHelp
        DEFB 'B', 'A'
        DEFW Basic
        DEFB 'V', 0
        DEFW MonCompare
        DEFB 'F', 'I'
        DEFW MonFind
        DEFB 'U', 0
        DEFW MonList
        DEFB 0

; The commands take HL = their arguments and may clobber every register
; but SP and IY.

; D a [b]; D alone goes on behind the last dump (W_T4).
MonDump:
        CALL SkipBlanks
        OR A
        JR NZ,MonDumpFrom
        LD E,(IY+W_T4)
        LD D,(IY+W_T4+1)
        PUSH DE
        JR MonDumpDefault
MonDumpFrom:
        CALL NeedHex
        PUSH DE
        CALL ParseHex
        JR NC,MonDumpEnd
MonDumpDefault:
        POP DE
        PUSH DE
        PUSH HL
        LD HL,63
        ADD HL,DE
        JR NC,MonDumpTop
        LD HL,0FFFFh            ; never past the top of memory
MonDumpTop:
        EX DE,HL                ; the default end: 64 bytes on
        POP HL
MonDumpEnd:
        CALL NeedEnd
        POP HL
        EX DE,HL
        OR A
        SBC HL,DE               ; end - start
        JP C,BadArgument
        INC HL
        EX DE,HL                ; HL = address, DE = bytes left
DumpLine:
        CALL BreakPressed
        RET Z
        CALL PrintHex16
        CALL PrintBlank
        LD A,(STEP)
        LD B,8                  ; bytes a row: 8 with 64 columns, 4 with 32
        DEC A
        JR Z,DumpWidth
        LD B,4
DumpWidth:
        LD A,D
        OR A
        JR NZ,DumpHexes
        LD A,E
        OR A
        JR Z,DumpHexes          ; DE = 0: all 64 KB are left
        CP B
        JR NC,DumpHexes
        LD B,A                  ; the last, shorter row
DumpHexes:
        PUSH HL
        PUSH BC
DumpHex:
        LD A,(HL)
        CALL PrintHex8
        CALL PrintBlank
        INC HL
        DJNZ DumpHex
        POP BC
        POP HL
DumpChar:
        LD A,(HL)
        CALL HasGlyph
        JR C,DumpShow
        LD A,'.'
DumpShow:
        CALL Output
        INC HL
        DEC DE
        DJNZ DumpChar
        LD (IY+W_T4),L          ; where a D alone goes on
        LD (IY+W_T4+1),H
        CALL PrintCR
        LD A,D
        OR E
        JR NZ,DumpLine
        RET

; HasGlyph: C set when the character set draws code A (the cursor's glyph
; aside, which would pass for the cursor). Clobbers F.
HasGlyph:
        CP 20h
        CCF
        RET NC
        CP CURSOR_GLYPH
        JR Z,HasGlyphNot
        CP 9Bh
        RET C                   ; ASCII, block graphics, box drawing
        PUSH HL
        PUSH BC
        LD HL,Accented
        LD BC,AccentedEnd-Accented
        CPIR
        POP BC
        POP HL
        SCF
        RET Z
HasGlyphNot:
        OR A
        RET
Accented:
        DEFB 0C1h, 0C9h, 0CDh, 0D3h, 0D5h, 0D6h, 0DAh, 0DBh, 0DCh
        DEFB 0E1h, 0E9h, 0EDh, 0F3h, 0F5h, 0F6h, 0FAh, 0FBh, 0FCh
AccentedEnd:

MonEnter:
        CALL NeedHex
        PUSH DE
        POP IX
        CALL NeedByte
MonEnterNext:
        LD (IX+0),E
        INC IX
        CALL ParseHex
        JP C,NeedEnd
        CALL CheckByte
        JR MonEnterNext

MonFill:
        CALL Range
        PUSH DE
        PUSH BC
        CALL NeedByte
        CALL NeedEnd
        POP BC
        POP HL
MonFillNext:
        LD (HL),E
        INC HL
        DEC BC
        LD A,B
        OR C
        JR NZ,MonFillNext
        RET

MonCopy:
        CALL Range
        PUSH DE
        PUSH BC
        CALL NeedHex
        CALL NeedEnd
        POP BC
        POP HL                  ; HL = source, DE = destination, BC = count
        PUSH HL
        OR A
        SBC HL,DE
        POP HL
        JR C,MonCopyDown
        LDIR
        RET
MonCopyDown:
        ; The destination lies above: copying from the end keeps an
        ; overlapping source intact.
        ADD HL,BC
        DEC HL
        EX DE,HL
        ADD HL,BC
        DEC HL
        EX DE,HL
        LDDR
        RET


MonLoad:
        CALL SkipBlanks
        CALL LoadRecord
        RET C
; ShowLoaded: shows where the last block went: DE-(HL - 1). Clobbers AF, HL.
ShowLoaded:
        EX DE,HL
        CALL PrintHex16
        LD A,'-'
        CALL Output
        EX DE,HL
        DEC HL
        CALL PrintHex16
        JP PrintCR

MonSave:
        CALL Range
        CALL SkipBlanks
        JP SaveRecord

MonBeep:
        CALL NeedEnd
        JP Bell

MonClear:
        CALL NeedEnd
        LD A,CH_CLS
        JP Output

MonHelp:
        CALL NeedEnd
        LD HL,HelpText
        JP PrintString

; MonCompare, MonFind: commands the extension ROM carries out. They run
; when the extension's signature is at its place and its table holds their
; entry; otherwise they say that they need the extension. Reading D000 is
; harmless where nothing or RAM is mapped there.
MonCompare:
        LD C,EXT_COMPARE
        JR ExtensionCommand
MonFind:
        LD C,EXT_FIND
ExtensionCommand:
        EX DE,HL                ; DE = the arguments
        LD HL,ExtensionSignature
        LD IX,EXT_SIGNATURE
ExtensionCheck:
        LD A,(HL)
        OR A
        JR Z,ExtensionFound
        CP (IX+0)
        JR NZ,ExtensionMissing
        INC HL
        INC IX
        JR ExtensionCheck
ExtensionFound:
        LD A,(EXT_COUNT)
        CP C
        JR C,ExtensionMissing
        JR Z,ExtensionMissing   ; the table ends before the entry
        LD HL,EXT_TABLE
        LD B,0
        ADD HL,BC
        ADD HL,BC
        ADD HL,BC
        EX DE,HL                ; HL = the arguments
        PUSH DE
        RET                     ; to the entry, returning to the prompt
ExtensionMissing:
        LD HL,NoExtensionText
        JP MonitorError

; Range: reads the arguments a b. Out: DE = a, BC = b - a + 1, HL behind
; them. A b below a is a bad argument. Clobbers AF.
Range:
        CALL NeedHex
        PUSH DE
        CALL NeedHex
        EX (SP),HL
        EX DE,HL                ; DE = a, HL = b
        OR A
        SBC HL,DE
        JP C,BadArgument
        INC HL
        LD B,H
        LD C,L
        POP HL
        RET

; NeedByte: reads a hex argument of at most 0FFh into E, or fails with a
; bad argument. Clobbers AF, B, D.
NeedByte:
        CALL NeedHex
CheckByte:
        LD A,D
        OR A
        RET Z
        JP BadArgument

; NeedHex: reads a hex argument into DE, or fails with a bad argument.
; Clobbers AF, B.
NeedHex:
        CALL ParseHex
        RET NC
        JP BadArgument

; NeedEnd: fails with a bad argument unless only blanks are left at HL.
; Clobbers AF.
NeedEnd:
        CALL SkipBlanks
        OR A
        RET Z
        JP BadArgument

; ParseHex: reads a hex number of 1-4 digits at HL, after blanks. Out: DE
; = the number, HL behind it; C set when there is none (or too long).
; Clobbers AF, B.
ParseHex:
        CALL SkipBlanks
        LD DE,0
        LD B,0
ParseHexNext:
        LD A,(HL)
        CALL HexDigit
        JR C,ParseHexEnd
        EX DE,HL
        ADD HL,HL
        ADD HL,HL
        ADD HL,HL
        ADD HL,HL
        OR L
        LD L,A
        EX DE,HL
        INC HL
        INC B
        JR ParseHexNext
ParseHexEnd:
        LD A,B
        OR A
        SCF
        RET Z
        CP 5
        CCF
        RET

; HexDigit: A = the value of the hex digit A (either case), C set when it
; is none.
HexDigit:
        CALL Upper
        SUB '0'
        RET C
        CP 10
        CCF
        RET NC
        SUB 'A'-'0'
        RET C
        CP 6
        CCF
        RET C
        ADD A,10
        RET

; Upper: A in capitals when it is a small ASCII letter.
Upper:
        CP 'a'
        RET C
        CP 'z'+1
        RET NC
        SUB 20h
        RET

; SkipBlanks: moves HL past blanks and commas. Out: A = the character
; there.
SkipBlanks:
        LD A,(HL)
        CP ' '
        JR Z,SkipBlank
        CP ','
        RET NZ
SkipBlank:
        INC HL
        JR SkipBlanks

UnknownText:
        DEFB "Unknown command", CH_CR, 0
BadArgumentText:
        DEFB "Bad argument", CH_CR, 0
NoExtensionText:
        DEFB "Needs the extension ROM", CH_CR, 0
ExtensionSignature:
        DEFB "Tumo HomeLab 4 extension ROM ", 0
HelpText:
        DEFB "D [a [b]]  dump (on)", CH_CR
        DEFB "E a x ...  enter bytes", CH_CR
        DEFB "F a b x    fill", CH_CR
        DEFB "C a b d    copy a-b to d", CH_CR
        DEFB "G [a]      go (on from RST 38h)", CH_CR
        DEFB "U a [n]    list n instructions", CH_CR
        DEFB "L [name]   load from tape", CH_CR
        DEFB "S a b name save to tape", CH_CR
        DEFB "B beep  CL clear  H help", CH_CR
        DEFB "V a b d    compare to d", CH_CR
        DEFB "FI a b x.. find bytes, ", 22h, "text", 22h, CH_CR
        DEFB "BA back to BASIC", CH_CR, 0
