; Tumo HomeLab 4 extension ROM (4 KB, mapped at D000-DFFF in the 64 KB setup
; with bank 1 and in the 16 KB setup): two monitor commands the system ROM
; hands on when it finds the signature (extension.inc has the interface).
;
; ROM map:
;   D000        the signature, a zero-terminated text
;   D03F        the number of entries
;   D040        the entry table: JP Compare (monitor V), JP Find (monitor FI)
;   D046        the commands and their texts
;   then        erased (0FFh) to DFFF
;
; The commands are called like the monitor's own: HL = the arguments, the
; monitor's prompt as the return address, any register but SP and IY
; clobbered. Their errors go through the system's "Bad argument".

        INCLUDE "macros.inc"
        INCLUDE "extension.inc"

WORKSP          EQU 400Ah       ; the system variable: the work area, the line buffer at its start

        ORG EXT_SIGNATURE
        DEFB "Tumo HomeLab 4 extension ROM "
        INCLUDE "version.inc"
        DEFB 0

        PADTO EXT_COUNT
        DEFB EXT_ENTRIES
        JP Compare
        JP Find

; Compare: V a b d compares a-b with the bytes from d on and lists each
; difference as "address byte address byte"; "Same" when there is none.
; BREAK stops the list.
Compare:
        CALL SV_RANGE
        PUSH DE
        PUSH BC
        CALL SV_NEEDHEX
        CALL SV_NEEDEND
        POP BC
        POP HL                  ; HL = a, DE = d, BC = bytes
        LD IX,0                 ; differences found
CompareNext:
        LD A,(DE)
        CP (HL)
        JR Z,CompareOn
        INC IX
        CALL SV_PRINTHEX16
        CALL SV_PRINTBLANK
        LD A,(HL)
        CALL SV_PRINTHEX8
        CALL SV_PRINTBLANK
        EX DE,HL
        CALL SV_PRINTHEX16
        CALL SV_PRINTBLANK
        LD A,(HL)
        CALL SV_PRINTHEX8
        EX DE,HL
        CALL SV_PRINTCR
        CALL SV_BREAKPRESSED
        RET Z
CompareOn:
        INC HL
        INC DE
        DEC BC
        LD A,B
        OR C
        JR NZ,CompareNext
        PUSH IX
        POP HL
        LD A,H
        OR L
        RET NZ
        LD HL,SameText
        JP SV_PRINTSTRING

; Find: FI a b x ... lists each address in a-b where the pattern starts;
; "Not found" when it starts nowhere. The pattern is hex bytes and "text"
; in any mix (a text's closing quote may be left out at the line's end).
; It is gathered over the line buffer's start, behind the text still to be
; read: every pattern byte takes at least one character of the line.
; BREAK stops the list.
Find:
        CALL SV_RANGE
        PUSH DE
        PUSH BC
        LD IX,(WORKSP)          ; where the pattern goes
FindItem:
        CALL SV_SKIPBLANKS
        OR A
        JR Z,FindParsed
        CP '"'
        JR Z,FindText
        CALL SV_NEEDHEX
        LD A,D
        OR A
        JP NZ,SV_BADARGUMENT    ; not a byte
        LD (IX+0),E
        INC IX
        JR FindItem
FindText:
        INC HL
FindChar:
        LD A,(HL)
        OR A
        JR Z,FindParsed
        INC HL
        CP '"'
        JR Z,FindItem
        LD (IX+0),A
        INC IX
        JR FindChar
FindParsed:
        PUSH IX
        POP HL
        LD DE,(WORKSP)
        OR A
        SBC HL,DE
        LD A,L                  ; the pattern's length, below the line's 96
        OR A
        JP Z,SV_BADARGUMENT     ; no pattern
        LD E,A
        LD D,0                  ; nonzero once something is found
        POP BC
        POP HL                  ; HL = a, BC = the addresses to try
FindNext:
        PUSH HL
        PUSH BC
        LD B,E
        LD IX,(WORKSP)
FindByte:
        LD A,(IX+0)
        CP (HL)
        JR NZ,FindMiss
        INC IX
        INC HL
        DJNZ FindByte           ; leaves Z from the last CP: a match
FindMiss:
        POP BC
        POP HL
        JR NZ,FindOn
        LD D,1
        CALL SV_PRINTHEX16
        CALL SV_PRINTCR
        CALL SV_BREAKPRESSED
        RET Z
FindOn:
        INC HL
        DEC BC
        LD A,B
        OR C
        JR NZ,FindNext
        OR D
        RET NZ
        LD HL,NotFoundText
        JP SV_PRINTSTRING

SameText:
        DEFB "Same", 0Dh, 0
NotFoundText:
        DEFB "Not found", 0Dh, 0

        END
