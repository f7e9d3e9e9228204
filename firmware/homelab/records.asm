; Tape records, written through WriteByte and read through ReadByte, so that
; they go to an HTP file (the emulator's traps) or to the signal alike:
;   leader (0), sync 0A5h, name (non-zero bytes), 0, then blocks of
;   address (2 bytes, low first), length n (2), n data bytes, the 8-bit sum
;   of the data, and a continuation byte (0 after the last block).
; Both routines take IY = the work area.

LEADER_MIN      EQU 16          ; zero bytes LOAD wants before the sync byte

; SaveRecord: saves BC bytes from DE on as one block of a record called HL
; (zero-terminated), then says "Saved: " and the name. Out: C set when
; BREAK stopped it (after the message).
; Clobbers AF, BC, DE, HL.
SaveRecord:
        PUSH HL                 ; the name, for the message at the end
        PUSH BC
        PUSH DE
        PUSH HL
        CALL BeginRecording
        CALL TapePause          ; LOAD prints while the tape passes this
        POP HL
SaveName:
        LD A,(HL)
        CALL WriteByte
        INC HL
        OR A
        JR NZ,SaveName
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
        CALL WriteByte
        CALL SignalTrailer
        CALL EndRecording
        LD HL,SavedText
        CALL FreshLine
        CALL PrintString
        POP HL                  ; the name
        CALL PrintString
        CALL PrintCR
        OR A
        RET
SaveBreak:
        POP HL
        CALL EndRecording
        CALL BreakReleased
        LD HL,BreakText
        CALL FreshLine
        CALL PrintString
        SCF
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
; the address behind it; C after a message when BREAK, a tape error or a
; wrong check byte ended the load. Clobbers AF, BC, IX.
LoadRecord:
        LD (IY+W_NAME),L
        LD (IY+W_NAME+1),H
        LD HL,0
        ADD HL,SP
        LD (IY+W_SP),L
        LD (IY+W_SP+1),H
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
        LD HL,FoundText
        CALL FreshLine
        CALL PrintString
        LD A,TAPE_RESYNC        ; the print took part of the pause
        LD (TAPESTATE),A
        LD L,(IY+W_NAME)
        LD H,(IY+W_NAME+1)
        LD C,(HL)               ; 0: any record will do
        LD B,0                  ; becomes 1 when the name differs
LoadName:
        CALL TapeByte
        JR Z,LoadNameEnd
        CALL Output
        CP (HL)
        JR Z,LoadNameSame
        LD B,1
LoadNameSame:
        LD A,(HL)
        OR A
        JR Z,LoadName
        INC HL
        JR LoadName
LoadNameEnd:
        CALL PrintCR
        LD A,(HL)
        OR A
        JR Z,LoadNameWhole
        LD B,1                  ; the wanted name is longer
LoadNameWhole:
        LD A,C
        OR A
        JR NZ,LoadNameTaken
        LD B,A
LoadNameTaken:
        LD (IY+W_SKIP),B
LoadBlock:
        CALL TapeByte
        LD E,A
        CALL TapeByte
        LD D,A                  ; DE = the load address
        CALL TapeByte
        LD C,A
        CALL TapeByte
        LD B,A                  ; BC = the length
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
        JR NZ,LoadChecked
        LD HL,CheckText
        JR LoadFail
LoadChecked:
        CALL TapeByte
        JR NZ,LoadBlock         ; another block follows
        BIT 0,(IY+W_SKIP)
        JP NZ,LoadSearch        ; not the record wanted: on to the next
        OR A
        RET

; LeaderByte: as TapeByte, but a failed read (no signal, or one that
; stopped) starts the search for a leader again. Keeps BC, DE, HL.
LeaderByte:
        CALL TapeRead
        RET C
        LD C,(IY+W_SP)
        LD B,(IY+W_SP+1)
        PUSH BC
        POP IX
        LD SP,IX
        JP LoadSearch

; TapeByte: A = the next tape byte, Z when it is 0. Ends the load with a
; message on BREAK or when ReadByte fails. Keeps BC, DE, HL.
TapeByte:
        CALL TapeRead
        RET C
        LD HL,TapeErrorText
        JR LoadFail

; TapeRead: ReadByte keeping BC, DE, HL: C with the byte, NC when the read
; failed; BREAK ends the load with its message.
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
        CALL BreakPressed
        JR Z,LoadBreak
        OR A
        RET
LoadBreak:
        CALL BreakReleased
        LD HL,BreakText
; LoadFail: leaves LoadRecord from any depth with C, after the message at HL.
LoadFail:
        LD C,(IY+W_SP)
        LD B,(IY+W_SP+1)
        PUSH BC
        POP IX
        LD SP,IX
        CALL FreshLine
        CALL PrintString
        SCF
        RET

FoundText:
        DEFB "Found: ", 0
SavedText:
        DEFB "Saved: ", 0
BreakText:
        DEFB "Break", CH_CR, 0
CheckText:
        DEFB "Check error", CH_CR, 0
TapeErrorText:
        DEFB "Tape error", CH_CR, 0
