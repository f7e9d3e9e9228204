; Tumo HomeLab 4 extension ROM (4 KB, mapped at D000-DFFF): for now only its
; signature, a zero-terminated text; the rest is erased (0FFh).

        ORG 0D000h
Signature:
        DEFB "Tumo HomeLab 4 extension ROM "
        INCLUDE "version.inc"
        DEFB 0

        END
