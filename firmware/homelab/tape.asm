; The tape signal. A byte is a marker, low for 40 samples (at 44,100 a
; second) and high for 12, then its bits, most significant first, each low
; then high for equal halves: 12 samples each for a 0, 24 for a 1. The writer
; leaves the output low behind a byte, so whatever its caller spends between
; bytes only lengthens the next marker; low also because every I/O read with
; address bit 7 clear (the keyboard, BREAK) sets it low. The output follows
; address bit 7 of I/O reads (E880 sets it, E800 clears it), so writing moves
; the beeper too: a SAVE is heard.
;
; Reading measures the time between level changes of the input (E003) with
; counted loops; its reads move the beeper with the input, so a LOAD is
; heard too. A bit is told by the time of both its halves; a change counts
; only once the new level holds, so the blips that resampling leaves near a
; level at the comparator's threshold do no harm; halves of either polarity
; count alike. A reader that is not in step yet (TAPESTATE = TAPE_SEARCH) waits for a
; marker, a half longer than any bit's; once in step it only waits for the
; marker's end, so its caller has the marker's time between bytes. Behind
; the sync byte the writer pauses (TapePause, so that LOAD can print) with
; the signal still changing, as a copy through an AC-coupled deck keeps its
; levels only where no level is held long; the reader resyncs there
; (TAPE_RESYNC), looking for the next marker as when searching.

TAPE_IN         EQU 0E003h      ; bit 0: the tape input
SHORT_LOOPS     EQU 60          ; DJNZ loops of a 0's half and the marker's high: 12 samples, 816 cycles
LONG_LOOPS      EQU 122         ; of a 1's half: 24 samples, 1632 cycles
MARKER_LOOPS    EQU 207         ; of the marker's low: 40 samples, 2720 cycles
ONE_BIT         EQU 64          ; SignalHalf loops of a bit's two halves: 44 for a 0, 87 for a 1
MARKER_HALF     EQU 57          ; of one half: at most 50 in a bit, 72 for a marker, so a tape
                                ; played from 28 % slow to 20 % fast still shows its markers
PAUSE_PERIODS   EQU 188         ; TapePause's low and high halves: 1600 cycles each pair, 0.1 s

; SignalWriteByte: writes A to the tape signal. Out: C set (the byte is
; written, as the HTP tape's trap says too). Keeps every other register.
SignalWriteByte:
        PUSH AF
        PUSH BC
        PUSH DE
        PUSH HL
        LD D,A
        LD HL,BEEP_HIGH
        LD A,(BEEP_LOW)         ; the marker's low (begun behind the last byte)
        LD B,MARKER_LOOPS
SignalWriteMarker:
        DJNZ SignalWriteMarker
        LD A,(HL)               ; E880: the marker's high
        LD B,SHORT_LOOPS
SignalWriteGap:
        DJNZ SignalWriteGap
        LD E,8
SignalWriteBit:
        LD C,SHORT_LOOPS
        SLA D
        JR NC,SignalWriteHalves
        LD C,LONG_LOOPS
SignalWriteHalves:
        LD A,(BEEP_LOW)         ; E800: the output goes low
        LD B,C
SignalWriteLow:
        DJNZ SignalWriteLow
        LD A,(HL)               ; and high
        LD B,C
SignalWriteHigh:
        DJNZ SignalWriteHigh
        DEC E
        JR NZ,SignalWriteBit
        LD A,(BEEP_LOW)         ; the next marker begins
        POP HL
        POP DE
        POP BC
        POP AF
        SCF
        RET

; SignalTrailer: ends a recording with one more marker, so that the last
; byte's final edge is followed by others and its last half has an end for
; the reader; then the output idles low for over half a second, and one more
; edge (a read of BEEP_HIGH) ends that stretch, so that a recording holds it
; and a copy that loses some of its end loses only idle level. A write to
; BEEP_LOW then takes the beeper back low without moving the tape output,
; which stays high: no later key read makes another edge. Keeps the carry;
; clobbers AF, B, HL.
SignalTrailer:
        LD B,MARKER_LOOPS
SignalTrailerLow:
        DJNZ SignalTrailerLow
        LD A,(BEEP_HIGH)
        LD B,SHORT_LOOPS
SignalTrailerHigh:
        DJNZ SignalTrailerHigh
        LD A,(BEEP_LOW)
        LD B,IDLE_FRAMES
SignalTrailerIdle:
        CALL WaitFrame
        DJNZ SignalTrailerIdle
        LD A,(BEEP_HIGH)
        LD (BEEP_LOW),A
        RET

; SignalReadByte: reads a byte from the tape signal. Out: A = the byte, Z
; exactly when it is 0, C set; or A = 0, Z, NC when BREAK was pressed while
; the reader looked for a marker, or when the signal stopped inside a
; record. Clobbers BC, DE, HL, AF'.
SignalReadByte:
        LD HL,TAPE_IN
        LD A,(HL)
        AND 1
        LD C,A                  ; C = the level now
        LD A,(TAPESTATE)
        CP TAPE_LOCKED
        JR NZ,SignalSearch
        LD E,0                  ; a marker may last up to 256 missing halves, 0.8 s
SignalMarkerEnd:
        CALL SignalHalf
        JR NC,SignalGap
        CALL BreakPressed
        JR Z,SignalStopped
        DEC E
        JR NZ,SignalMarkerEnd
        JR SignalStopped
SignalGap:
        CALL SignalHalf         ; the marker's high
        JR C,SignalStopped
        LD D,0
        LD E,8
SignalBits:
        ; A bit is told by the length of its two halves together, which
        ; survives a level threshold that makes one half longer than the other.
        CALL SignalHalf
        JR C,SignalStopped
        LD A,B
        EX AF,AF'
        CALL SignalHalf
        JR C,SignalStopped
        EX AF,AF'
        ADD A,B
        CP ONE_BIT              ; carry for a 0
        CCF
        RL D
        DEC E
        JR NZ,SignalBits
        LD A,TAPE_LOCKED
        LD (TAPESTATE),A
        LD A,D
        OR A
        SCF
        RET
SignalStopped:
        XOR A
        LD (TAPESTATE),A        ; A = 0, Z, NC
        RET
SignalSearch:
        LD E,0                  ; resyncing: up to 256 missing halves, as in step
SignalSearchHalf:
        CALL BreakPressed
        JR Z,SignalStopped
        CALL SignalHalf
        JR C,SignalSilence
        LD A,B
        CP MARKER_HALF
        JR C,SignalSearchHalf
        JR SignalGap
; Resyncing, a level held longer than SignalHalf waits is a marker once it
; ends: recordings of earlier firmware hold the marker's level through the
; pause behind the sync byte. Searching, it is the silence before a record.
SignalSilence:
        LD A,(TAPESTATE)
        CP TAPE_RESYNC
        JR NZ,SignalSearchHalf
        DEC E
        JR Z,SignalStopped
        CALL BreakPressed
        JR Z,SignalStopped
        CALL SignalHalf
        JR C,SignalSilence
        JR SignalGap

; SignalHalf: waits for the input to change from level C and to keep the
; new level for about 2.5 samples; shorter blips, as resampling leaves them
; near a level that sits at the comparator's threshold, do not count.
; Out: C = the new level, B = the time it took in loops (38 cycles while
; watching, 26 while checking a change); carry set when no change came
; within 255 loops (the signal is missing). In: HL = TAPE_IN. Clobbers AF.
SignalHalf:
        LD B,0
SignalWatch:
        INC B
        JR Z,SignalMissing
        LD A,(HL)
        XOR C
        RRCA
        JR NC,SignalWatch
        REPT 7
        INC B
        LD A,(HL)
        XOR C
        RRCA
        JR NC,SignalWatch       ; a blip
        ENDM
        LD A,C
        XOR 1
        LD C,A
        OR A                    ; clears carry
        RET
SignalMissing:
        SCF
        RET
