; The monitor's view of a program it runs: the registers a program returns
; to the monitor with (G) or stops with at a breakpoint (RST 38h, also what
; a program that runs into erased memory meets), and G without an address
; going on from the breakpoint. The registers are kept in REGS, the first
; 32 bytes of the buffers at the stack's foot (BUF_REGS), which BASIC
; leaves to the monitor.

R_IY            EQU 0           ; REGS: the registers as Breakpoint pushes them
R_IX            EQU 2
R_HL            EQU 4
R_DE            EQU 6
R_BC            EQU 8
R_AF            EQU 10
R_PC            EQU 12          ; behind the RST 38h
R_SP            EQU 14          ; the program's stack before the RST
R_HELD          EQU 16          ; 1 while a breakpoint can be gone on from
GO_STACK        EQU 128         ; a program G starts has its stack this far below
                                ; the monitor's, which G alone finds as it was

; Breakpoint: RST 38h. Shows "Break at" the RST's address and the
; registers, and enters the monitor; G goes on behind it.
; PUSHREGS: the pushes KeepRegisters takes.
PUSHREGS MACRO
        PUSH AF
        PUSH BC
        PUSH DE
        PUSH HL
        PUSH IX
        PUSH IY
        LD IY,(WORKSP)
        CALL KeepRegisters
        ENDM

Breakpoint:
        PUSHREGS
        LD (IX+R_HELD),1
        LD L,(IX+R_PC)
        LD H,(IX+R_PC+1)
        DEC HL
        PUSH HL
        CALL FreshLine
        LD HL,BreakAtText
        CALL PrintString
        POP HL
        CALL PrintHex16
        CALL PrintCR
        LD HL,RegisterNames
        JR ShowRegisters

; GoReturned: where a program that G started returns to: its registers.
GoReturned:
        PUSH AF                 ; in the place of the PC a breakpoint has
        PUSHREGS
        LD (IX+R_HELD),0
        LD HL,RegisterNames+3   ; no PC to show
; ShowRegisters: the registers named from HL on, from REGS (IX), on a line;
; then the monitor's prompt.
ShowRegisters:
        CALL FreshLine
ShowRegister:
        LD A,(HL)
        OR A
        JP Z,Monitor
        CALL Output
        INC HL
        LD A,(HL)
        CALL Output
        INC HL
        LD A,'='
        CALL Output
        LD E,(HL)               ; the register's place in REGS
        INC HL
        LD D,0
        PUSH HL
        PUSH IX
        POP HL
        ADD HL,DE
        LD A,(HL)
        INC HL
        LD H,(HL)
        LD L,A
        CALL PrintHex16
        POP HL
        LD A,(HL)
        OR A
        CALL NZ,PrintBlank
        JR ShowRegister

; KeepRegisters: copies the registers pushed before the call (and the
; program's stack pointer) to REGS. Out: IX = REGS. Clobbers AF, BC, DE, HL.
KeepRegisters:
        CALL BufferBase
        PUSH HL
        POP IX
        EX DE,HL
        LD HL,2
        ADD HL,SP               ; the pushed registers, behind this call's return
        LD BC,14
        LDIR
        LD (IX+R_SP),L          ; the stack as the program had it
        LD (IX+R_SP+1),H
        RET

; MonGo: G a calls a, and shows the registers it returns with; G alone goes
; on behind the last breakpoint with the registers it had (and its stack,
; which the monitor leaves alone when G started the program).
MonGo:
        CALL SkipBlanks
        OR A
        JR Z,MonGoOn
        CALL NeedHex
        CALL NeedEnd
        LD HL,(WORKSP)          ; the program's stack, below the monitor's
        LD BC,-GO_STACK
        ADD HL,BC
        LD SP,HL
        LD HL,GoReturned
        PUSH HL
        EX DE,HL
        JP (HL)
MonGoOn:
        CALL BufferBase
        PUSH HL
        POP IX
        BIT 0,(IX+R_HELD)
        JP Z,BadArgument        ; no breakpoint to go on from
        LD (IX+R_HELD),0
        LD L,(IX+R_SP)
        LD H,(IX+R_SP+1)
        LD DE,-14
        ADD HL,DE
        LD SP,HL
        EX DE,HL
        PUSH IX
        POP HL
        LD BC,14
        LDIR                    ; the registers back onto its stack
        POP IY
        POP IX
        POP HL
        POP DE
        POP BC
        POP AF
        RET                     ; behind the RST 38h

BreakAtText:
        DEFB "Break at ", 0
; RegisterNames: each register's name and its place in REGS; a 0 ends them.
RegisterNames:
        DEFB "PC", R_PC, "AF", R_AF, "BC", R_BC, "DE", R_DE, "HL", R_HL
        DEFB "IX", R_IX, "IY", R_IY, "SP", R_SP, 0
