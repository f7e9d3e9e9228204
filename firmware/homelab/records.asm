; Tape records, written through WriteByte and read through ReadByte, so that
; they go to an HTP file (the emulator's traps) or to the signal alike:
;   leader (0), sync 0A5h, the name (non-zero bytes), the mark 01h and the
;   name's check, 0, then blocks of address (2 bytes, low first), length n
;   (2), n data bytes, the 8-bit sum of the data, and a continuation byte (0
;   after the last block).
; The name's check is the 8-bit sum of its bytes, 1 in place of 0, so that the
; name field stays non-zero bytes ended by a 0 for every reader of the
; layout; names without the mark, as firmware 0.1 and 0.2 wrote them, load
; unchecked (no name has a 01h: no key types it).
; Both routines take IY = the work area; LoadRecord keeps in W_SKIP bit 0
; while it reads past a record of another name, bit 1 once it stored a block
; over the program.

LEADER_MIN      EQU 16          ; zero bytes LOAD wants before the sync byte
NAME_MARK       EQU 01h         ; behind a name: its check follows
IDLE_FRAMES     EQU 26          ; the idle level that ends a recording: over half a second

; SaveRecord: saves BC bytes from DE on as one block of a record called HL
; (zero-terminated), then says "Saved: " and the name. Out: C set after the
; message when BREAK stopped it or the tape did not take the record ("Not
; saved"). Clobbers AF, BC, DE, HL.
SaveRecord:
        PUSH HL                 ; the name, for the message at the end
        PUSH BC
        PUSH DE
        PUSH HL
        CALL BeginRecording
        CALL TapePause          ; LOAD prints while the tape passes this
        POP HL
        LD E,0                  ; the name's check
SaveName:
        LD A,(HL)
        INC HL
        OR A
        JR Z,SaveNameEnd
        CALL WriteByte
        ADD A,E
        LD E,A
        JR SaveName
SaveNameEnd:
        LD A,NAME_MARK
        CALL WriteByte
        LD A,E
        CALL NameCheck
        CALL WriteByte
        XOR A
        CALL WriteByte
        POP HL
        POP BC                  ; HL = start, BC = count
        LD A,L
        CALL WriteByte
        LD A,H
        CALL WriteByte
        LD A,C
        CALL WriteByte
        LD A,B
        CALL WriteByte
        LD E,0                  ; the check byte
SaveData:
        LD A,B
        OR C
        JR Z,SaveEnd
        CALL BreakPressed
        JR Z,SaveBreak
        LD A,(HL)
        CALL WriteByte
        ADD A,E
        LD E,A
        INC HL
        DEC BC
        JR SaveData
SaveEnd:
        LD A,E
        CALL WriteByte
        XOR A                   ; the last block
        CALL WriteByte          ; NC: the tape refused it, and, having refused one, all behind
        CALL SignalTrailer      ; keeps the carry
        CALL EndRecording
        POP HL                  ; the name
        LD DE,NotSavedText
        JR NC,SaveMessage
        PUSH HL
        LD HL,SavedText
        CALL FreshLine
        CALL PrintString
        POP HL
        CALL PrintString
        CALL PrintCR
        OR A
        RET
SaveBreak:
        POP HL
        CALL EndRecording
        CALL BreakReleased
        LD DE,BreakText
SaveMessage:
        EX DE,HL
        CALL FreshLine
        CALL PrintString
        SCF
        RET

; NameCheck: A = the check of a name whose bytes sum to A: the sum, 1 in
; place of 0. Clobbers F.
NameCheck:
        CP 1
        ADC A,0
        RET

; TapePause: 0.1 s of the signal going low and high every 12 samples (as
; a 0's halves), then WriteByte's marker. A level held this long would drift
; to the comparator's threshold on a copy made through an AC-coupled deck
; (a 10 Hz high-pass settles within 50 ms), and the bytes behind it would
; read as noise. The reader, resyncing, takes none of these halves for a
; marker. Clobbers AF, BC, HL.
TapePause:
        LD HL,BEEP_HIGH
        LD C,PAUSE_PERIODS
TapePausePeriod:
        LD A,(BEEP_LOW)
        LD B,SHORT_LOOPS
TapePauseLow:
        DJNZ TapePauseLow
        LD A,(HL)
        LD B,SHORT_LOOPS
TapePauseHigh:
        DJNZ TapePauseHigh
        DEC C
        JR NZ,TapePausePeriod
        RET

; EndRecording: points the byte output back at the screen. Keeps F.
EndRecording:
        LD HL,PutChar
        LD (OUTVEC),HL
        RET

; LoadRecord: loads the next record from tape whose name is HL
; (zero-terminated; an empty name takes the next record), printing
; "Found: " and each record's name as it passes; records of other names are
; read past. Out: NC with DE = the load address of the last block and HL
; the address behind it; C after a message when BREAK, a tape error, the
; end of an HTP tape or a wrong check byte (of the data or of the name)
; ended the load. A load that fails once it began to store a block at or
; below the BASIC program's end (PROGEND + 1) leaves an empty program, as
; NewProgram makes it: what it stored is no program. Clobbers AF, BC, IX.
LoadRecord:
        LD (IY+W_NAME),L
        LD (IY+W_NAME+1),H
        LD HL,0
        ADD HL,SP
        LD (IY+W_SP),L
        LD (IY+W_SP+1),H
        LD (IY+W_SKIP),0        ; nothing stored yet
; Up to the sync byte the load waits through silence, noise and stray
; clicks for as long as BREAK is not pressed, and locks only onto a leader
; of at least LEADER_MIN zero bytes.
LoadSearch:
        LD A,TAPE_SEARCH
        LD (TAPESTATE),A
        LD B,LEADER_MIN
LoadLeaderStart:
        CALL LeaderByte
        JR NZ,LoadSearch        ; not a leader yet
        DJNZ LoadLeaderStart
LoadLeader:
        CALL LeaderByte
        JR Z,LoadLeader
        CP 0A5h
        JR NZ,LoadSearch
        ; The name's line, and the rows a long name wraps onto, are made
        ; now, while the tape pauses: a scroll takes longer than a byte.
        LD HL,FoundText
        CALL FreshLine
        CALL PrintString
        LD A,TAPE_RESYNC        ; the print took part of the pause
        LD (TAPESTATE),A
        LD L,(IY+W_NAME)
        LD H,(IY+W_NAME+1)
        LD C,(HL)               ; 0: any record will do
        LD DE,0                 ; D becomes 1 when the name differs; E = the name's sum
LoadName:
        CALL TapeByte
        JR Z,LoadNameEnd        ; a name without a check
        CP NAME_MARK
        JR Z,LoadNameMark
        CALL Output
        LD B,A
        ADD A,E
        LD E,A
        LD A,B
        CP (HL)
        JR Z,LoadNameSame
        LD D,1
LoadNameSame:
        LD A,(HL)
        OR A
        JR Z,LoadName
        INC HL
        JR LoadName
LoadNameMark:
        CALL TapeByte
        LD B,A
        LD A,E
        CALL NameCheck
        CP B
        JR NZ,LoadCheckError
        CALL TapeByte
        JR NZ,LoadCheckError
LoadNameEnd:
        LD A,(HL)
        OR A
        JR Z,LoadNameWhole
        LD D,1                  ; the wanted name is longer
LoadNameWhole:
        LD A,C
        OR A
        JR NZ,LoadNameTaken
        LD D,A
LoadNameTaken:
        LD (IY+W_SKIP),D
LoadBlock:
        CALL TapeByte
        LD E,A
        CALL TapeByte
        LD D,A                  ; DE = the load address
        CALL TapeByte
        LD C,A
        CALL TapeByte
        LD B,A                  ; BC = the length
        LD HL,(PROGEND)
        INC HL
        OR A
        SBC HL,DE
        JR C,LoadStore          ; behind the program
        SET 1,(IY+W_SKIP)       ; over it (unless skipping: bit 0 too)
LoadStore:
        LD H,D
        LD L,E
        LD (IY+W_SUM),0
LoadData:
        LD A,B
        OR C
        JR Z,LoadCheck
        CALL TapeByte
        BIT 0,(IY+W_SKIP)
        JR NZ,LoadSkip
        LD (HL),A
LoadSkip:
        ADD A,(IY+W_SUM)
        LD (IY+W_SUM),A
        INC HL
        DEC BC
        JR LoadData
LoadCheck:
        CALL TapeByte
        CP (IY+W_SUM)
        JR Z,LoadChecked
        BIT 0,(IY+W_SKIP)
        JR Z,LoadCheckError
LoadChecked:
        CALL TapeByte
        JR NZ,LoadBlock         ; another block follows
        BIT 0,(IY+W_SKIP)
        JP NZ,LoadSearch        ; not the record wanted: on to the next
        CALL FreshLine          ; the name's line ends
        OR A
        RET
LoadCheckError:
        LD HL,CheckText
        JR LoadFail

; LeaderByte: as TapeByte, but a failed read (no signal, or one that
; stopped) starts the search for a leader again. Called from LoadRecord's
; own level of the stack. Keeps BC, DE, HL.
LeaderByte:
        CALL TapeRead
        RET C
        POP HL
        JP LoadSearch

; TapeByte: A = the next tape byte, Z when it is 0. Ends the load with a
; message on BREAK or when ReadByte fails. Keeps BC, DE, HL.
TapeByte:
        CALL TapeRead
        RET C
        LD HL,TapeErrorText
        JR LoadFail

; TapeRead: ReadByte keeping BC, DE (and HL when it succeeds): C with the
; byte, NC when the read failed; BREAK and the end of an HTP tape end the
; load with a message.
TapeRead:
        CALL BreakPressed
        JR Z,LoadBreak
        PUSH BC
        PUSH DE
        PUSH HL
        XOR A                   ; a trap without a file changes nothing: failure
        CALL ReadByte
        POP HL
        POP DE
        POP BC
        RET C
        LD HL,TapeEndText
        JR NZ,LoadFail          ; NC with NZ: the HTP tape has ended
        CALL BreakPressed
        JR Z,LoadBreak
        OR A
        RET
LoadBreak:
        CALL BreakReleased
        LD HL,BreakText
; LoadFail: leaves LoadRecord from any depth with C, after the message at
; HL; a program it stored over is dropped.
LoadFail:
        LD C,(IY+W_SP)
        LD B,(IY+W_SP+1)
        PUSH BC
        POP IX
        LD SP,IX
        LD A,(IY+W_SKIP)
        CP 2
        PUSH HL
        CALL Z,NewProgram
        POP HL
        CALL FreshLine
        CALL PrintString
        SCF
        RET

FoundText:
        DEFB CH_CR, CH_CR, CH_UP, CH_UP, "Found: ", 0
SavedText:
        DEFB "Saved: ", 0
NotSavedText:
        DEFB "Not saved", CH_CR, 0
TapeEndText:
        DEFB "End of tape", CH_CR, 0
BreakText:
        DEFB "Break", CH_CR, 0
CheckText:
        DEFB "Check error", CH_CR, 0
TapeErrorText:
        DEFB "Tape error", CH_CR, 0
