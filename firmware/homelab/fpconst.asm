; The constants of the numeric functions (functions.asm), in the lower
; half of the ROM, where there is room.

FpHalfPiHigh:
        DEFB 000h, 0E0h, 00Fh, 049h, 081h       ; pi/2, its first 20 bits
FpHalfPiLow:
        DEFB 0E8h, 0D2h, 0BBh, 0ABh, 06Ch       ; pi/2 - the above
FpTwoOverPi:
        DEFB 06Eh, 083h, 0F9h, 022h, 080h       ; 2/pi
FpLn2High:
        DEFB 000h, 010h, 072h, 031h, 080h       ; ln 2, its first 20 bits
FpLn2Low:
        DEFB 0EFh, 039h, 0FAh, 07Eh, 06Bh       ; ln 2 - the above
FpInvLn2:
        DEFB 029h, 03Bh, 0AAh, 038h, 081h       ; 1/ln 2
FpLn2:
        DEFB 0F8h, 017h, 072h, 031h, 080h       ; ln 2
FpSqrtHalf:
        DEFB 034h, 0F3h, 004h, 035h, 080h       ; sqrt(1/2)
FpSqrt3:
        DEFB 043h, 0D7h, 0B3h, 05Dh, 081h       ; sqrt 3
FpPiSixth:
        DEFB 0C1h, 091h, 00Ah, 006h, 080h       ; pi/6
FpHalfPi:
        DEFB 0A2h, 0DAh, 00Fh, 049h, 081h       ; pi/2
FpTanTwelfth:
        DEFB 0F5h, 0A2h, 030h, 009h, 07Fh       ; tan(pi/12)
