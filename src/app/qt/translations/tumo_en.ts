<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="hu">
<context>
    <name>Dialog</name>
    <message>
        <source>Autoload...</source>
        <translation>Autoload...</translation>
    </message>
    <message>
        <source>HomeLab állományok (*.htp)</source>
        <translation>HomeLab files (*.htp)</translation>
    </message>
    <message>
        <source>Kazettaállomány csatolása...</source>
        <translation>Attach a tape file...</translation>
    </message>
    <message>
        <source>Kazettaállomány készítése......</source>
        <translation>Create a tape file...</translation>
    </message>
    <message>
        <source>HomeLab kazettaállományok (*.htp;*.wav;*.raw)</source>
        <translation>HomeLab tape files (*.htp;*.wav;*.raw)</translation>
    </message>
    <message>
        <source>ROM töltése...</source>
        <translation>Load a ROM...</translation>
    </message>
    <message>
        <source>ROM állományok (*.rom;*.bin);;Minden (*.*)</source>
        <translation>ROM files (*.rom;*.bin);;All (*.*)</translation>
    </message>
    <message>
        <source>Sajat karakterkészlet betöltése...</source>
        <translation>Load your own character set...</translation>
    </message>
    <message>
        <source>ROM állományok (*.chr;*.bin;*.rom)</source>
        <translation>ROM files (*.chr;*.bin;*.rom)</translation>
    </message>
    <message>
        <source>Snapshot mentése...</source>
        <translation>Save a snapshot...</translation>
    </message>
    <message>
        <source>Snapshot betöltése...</source>
        <translation>Load a snapshot...</translation>
    </message>
    <message>
        <source>HomeLab snapshotok (*.hls);;Minden (*.*)</source>
        <translation>HomeLab snapshots (*.hls);;All (*.*)</translation>
    </message>
    <message>
        <source>Screenshot mentése mint...</source>
        <translation>Save the screenshot as...</translation>
    </message>
    <message>
        <source>A Tumo! programról...</source>
        <translation>About Tumo!...</translation>
    </message>
    <message>
        <source>HomeLab 4 tasztatúra-kiosztás</source>
        <translation>HomeLab 4 keyboard layout</translation>
    </message>
    <message>
        <source>Magnófej beállítása</source>
        <translation>Tape head setting</translation>
    </message>
    <message>
        <source>Itt állítható be a beolvasott WAV minta komparálási szintje. A beállított értékhez képest detektálja a magnóemulációs programrész a bemenet fel és lefutó éleit. Az alapérték 0, változtatni akkor érdemes, ha a minta nagyon túlvezérelt és/vagy zajos.</source>
        <translation>Here you set the comparison level for the WAV samples read. The tape emulation detects the rising and falling edges of its input against the value set. The default is 0; change it only when the recording is heavily overdriven and/or noisy.</translation>
    </message>
    <message>
        <source>Tumo! - HomeLab 4 emulátor
%1 verzió</source>
        <translation>Tumo! - HomeLab 4 emulator
version %1</translation>
    </message>
    <message>
        <source>Aircomp tasztatúra-kiosztás</source>
        <translation>Aircomp keyboard layout</translation>
    </message>
    <message>
        <source>A szimbolikus billentyűzet a PC billentyűin írt karaktereket adja; alább a gép billentyűi és az alapkiosztás PC billentyűi.</source>
        <translation>The symbolic keyboard types the characters written on the PC keys; below are the machine&apos;s keys and the PC keys of the default layout.</translation>
    </message>
    <message>
        <source>Minden gombon fent a gép felirata, alatta a PC billentyű, amely lenyomja.</source>
        <translation>Each key shows the machine&apos;s legend above and the PC key that presses it below.</translation>
    </message>
    <message>
        <source>Bitmap file-ok (*.bmp);;GIF képek (*.gif);;PNG képek (*.png)</source>
        <translation>Bitmap files (*.bmp);;GIF images (*.gif);;PNG images (*.png)</translation>
    </message>
    <message>
        <source>%1 másodperccel ezelőtt</source>
        <translation>%1 seconds ago</translation>
    </message>
    <message>
        <source>Ugrás vissza</source>
        <translation>Jump back</translation>
    </message>
    <message>
        <source>A megőrzött másodpercek:</source>
        <translation>The seconds kept:</translation>
    </message>
    <message>
        <source>Tumo felvételek (*.tmr);;Minden (*.*)</source>
        <translation>Tumo recordings (*.tmr);;All files (*.*)</translation>
    </message>
    <message>
        <source>Felvétel indítása...</source>
        <translation>Start recording...</translation>
    </message>
    <message>
        <source>Visszajátszás...</source>
        <translation>Replay...</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>&amp;1</source>
        <translation>&amp;1</translation>
    </message>
    <message>
        <source>&amp;2</source>
        <translation>&amp;2</translation>
    </message>
    <message>
        <source>&amp;3</source>
        <translation>&amp;3</translation>
    </message>
    <message>
        <source>&amp;4</source>
        <translation>&amp;4</translation>
    </message>
    <message>
        <source>&amp;5</source>
        <translation>&amp;5</translation>
    </message>
    <message>
        <source>&amp;100%</source>
        <translation>&amp;100%</translation>
    </message>
    <message>
        <source>&amp;20%</source>
        <translation>&amp;20%</translation>
    </message>
    <message>
        <source>&amp;200%</source>
        <translation>&amp;200%</translation>
    </message>
    <message>
        <source>&amp;50%</source>
        <translation>&amp;50%</translation>
    </message>
    <message>
        <source>5&amp;00%</source>
        <translation>5&amp;00%</translation>
    </message>
    <message>
        <source>&amp;16 kb RAM</source>
        <translation>&amp;16 KB RAM</translation>
    </message>
    <message>
        <source>&amp;32 kb RAM</source>
        <translation>&amp;32 KB RAM</translation>
    </message>
    <message>
        <source>&amp;4 kb RAM</source>
        <translation>&amp;4 KB RAM</translation>
    </message>
    <message>
        <source>&amp;6 kb RAM</source>
        <translation>&amp;6 KB RAM</translation>
    </message>
    <message>
        <source>&amp;64 kb RAM</source>
        <translation>&amp;64 KB RAM</translation>
    </message>
    <message>
        <source>&amp;8 kb RAM</source>
        <translation>&amp;8 KB RAM</translation>
    </message>
    <message>
        <source>&amp;1×</source>
        <translation>&amp;1×</translation>
    </message>
    <message>
        <source>&amp;2×</source>
        <translation>&amp;2×</translation>
    </message>
    <message>
        <source>&amp;3×</source>
        <translation>&amp;3×</translation>
    </message>
    <message>
        <source>&amp;32 oszlopos mód</source>
        <translation>&amp;32-column mode</translation>
    </message>
    <message>
        <source>&amp;?</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;A programról...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>&amp;Autostart...</source>
        <translation>&amp;Autostart...</translation>
    </message>
    <message>
        <source>&amp;BMP mentése	F2</source>
        <translation>Save &amp;BMP	F2</translation>
    </message>
    <message>
        <source>&amp;DDraw be</source>
        <translation>&amp;Scaled window</translation>
    </message>
    <message>
        <source>&amp;Eredeti visszaállítása</source>
        <translation>&amp;Restore the original</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;GIF mentése	Alt+F2</source>
        <translation>Save &amp;GIF	Alt+F2</translation>
    </message>
    <message>
        <source>&amp;Gyors betöltés</source>
        <translation>&amp;Fast loading</translation>
    </message>
    <message>
        <source>&amp;Gép</source>
        <translation>&amp;Machine</translation>
    </message>
    <message>
        <source>&amp;HLS mentése...</source>
        <translation>&amp;Save HLS...</translation>
    </message>
    <message>
        <source>&amp;Hang ki</source>
        <translation>Sound &amp;off</translation>
    </message>
    <message>
        <source>&amp;Karakterkészlet</source>
        <translation>&amp;Character set</translation>
    </message>
    <message>
        <source>&amp;Kazetta készítés...</source>
        <translation>&amp;Create tape...</translation>
    </message>
    <message>
        <source>&amp;Kompozit blur</source>
        <translation>&amp;Composite blur</translation>
    </message>
    <message>
        <source>&amp;Log...</source>
        <translation>&amp;Log...</translation>
    </message>
    <message>
        <source>&amp;Magnó</source>
        <translation>&amp;Tape</translation>
    </message>
    <message>
        <source>&amp;Magnófejállítás</source>
        <translation>Tape &amp;head...</translation>
    </message>
    <message>
        <source>&amp;Maximum</source>
        <translation>&amp;Maximum</translation>
    </message>
    <message>
        <source>&amp;Mindig felül</source>
        <translation>Always on &amp;top</translation>
    </message>
    <message>
        <source>&amp;Monitor...	Esc</source>
        <translation>&amp;Monitor...	Esc</translation>
    </message>
    <message>
        <source>&amp;Nagyítás</source>
        <translation>&amp;Zoom</translation>
    </message>
    <message>
        <source>&amp;Opciók</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>&amp;Pillanatfelvétel</source>
        <translation>Snaps&amp;hot</translation>
    </message>
    <message>
        <source>&amp;Play/Record	F5</source>
        <translation>&amp;Play/Record	F5</translation>
    </message>
    <message>
        <source>&amp;ROM</source>
        <translation>&amp;ROM</translation>
    </message>
    <message>
        <source>&amp;Reset	F1</source>
        <translation>&amp;Reset	F1</translation>
    </message>
    <message>
        <source>&amp;Saját betöltése ...</source>
        <translation>&amp;Load your own...</translation>
    </message>
    <message>
        <source>&amp;Screenshot</source>
        <translation>&amp;Screenshot</translation>
    </message>
    <message>
        <source>&amp;Sebesség</source>
        <translation>&amp;Speed</translation>
    </message>
    <message>
        <source>&amp;Szimbolikus billentyűzet</source>
        <translation>S&amp;ymbolic keyboard</translation>
    </message>
    <message>
        <source>&amp;Szünet	Pause</source>
        <translation>&amp;Pause	Pause</translation>
    </message>
    <message>
        <source>&amp;Tasztatúra...</source>
        <translation>&amp;Keyboard...</translation>
    </message>
    <message>
        <source>&amp;Teljes gáz	Alt+W</source>
        <translation>&amp;Warp	Alt+W</translation>
    </message>
    <message>
        <source>&amp;Vblank szinkronizáció</source>
        <translation>&amp;Vblank sync</translation>
    </message>
    <message>
        <source>&amp;Visszacsévélés	Home</source>
        <translation>Re&amp;wind	Home</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>H&amp;LS betöltése...</source>
        <translation>&amp;Load HLS...</translation>
    </message>
    <message>
        <source>Kazetta &amp;csatolása...	Alt+C</source>
        <translation>&amp;Attach tape...	Alt+C</translation>
    </message>
    <message>
        <source>Kazetta l&amp;ezárása</source>
        <translation>C&amp;lose tape</translation>
    </message>
    <message>
        <source>Kép &amp;mentése másként...</source>
        <translation>Save picture &amp;as...</translation>
    </message>
    <message>
        <source>Memória</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>R&amp;estart	Alt+F1</source>
        <translation>R&amp;estart	Alt+F1</translation>
    </message>
    <message>
        <source>Si&amp;ma nagyítás</source>
        <translation>Smoot&amp;h zoom</translation>
    </message>
    <message>
        <source>Szöveg &amp;beillesztése	Ctrl+Shift+V</source>
        <translation>Paste &amp;text	Ctrl+Shift+V</translation>
    </message>
    <message>
        <source>Á&amp;llapotsor</source>
        <translation>Status &amp;bar</translation>
    </message>
    <message>
        <source>&amp;Teljes képernyő	Alt+Enter</source>
        <translation>&amp;Full screen	Alt+Enter</translation>
    </message>
    <message>
        <source>Felvétel &amp;indítása...</source>
        <translation>Start rec&amp;ording...</translation>
    </message>
    <message>
        <source>Felvétel &amp;leállítása</source>
        <translation>S&amp;top recording</translation>
    </message>
    <message>
        <source>&amp;Visszajátszás...</source>
        <translation>Re&amp;play...</translation>
    </message>
    <message>
        <source>&amp;Vissza egy másodpercet	F8</source>
        <translation>Step &amp;back a second	F8</translation>
    </message>
    <message>
        <source>&amp;Ugrás vissza...</source>
        <translation>&amp;Jump back...</translation>
    </message>
    <message>
        <source>Elő&amp;zmények megőrzése</source>
        <translation>&amp;Keep history</translation>
    </message>
</context>
<context>
    <name>Message</name>
    <message>
        <source>Tape device not available.</source>
        <translation>Tape device not available.</translation>
    </message>
    <message>
        <source>Error!</source>
        <translation>Error!</translation>
    </message>
    <message>
        <source>No drive emulation enabled.</source>
        <translation>No drive emulation enabled.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>StatusBar</name>
    <message>
        <source>Autoload &apos;%1&apos; - ok.</source>
        <translation>Autoload &apos;%1&apos; - ok.</translation>
    </message>
    <message>
        <source>Magnó: %1</source>
        <translation>Tape: %1</translation>
    </message>
    <message numerus="yes">
        <source>Magnó: %n bájt</source>
        <translation>
            <numerusform>Tape: %n byte</numerusform>
            <numerusform>Tape: %n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Beillesztés: %n karakter kihagyva</source>
        <translation>
            <numerusform>Paste: %n character skipped</numerusform>
            <numerusform>Paste: %n characters skipped</numerusform>
        </translation>
    </message>
    <message>
        <source>Szünet</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>Mentve: %1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>Nincs hang: %1</source>
        <translation>No sound: %1</translation>
    </message>
    <message>
        <source>Magnó: felvétel</source>
        <translation>Tape: recording</translation>
    </message>
    <message>
        <source>Magnó: lejátszás</source>
        <translation>Tape: playing</translation>
    </message>
    <message>
        <source>Magnó: áll</source>
        <translation>Tape: stopped</translation>
    </message>
    <message>
        <source>Felvétel: %1</source>
        <translation>Recording: %1</translation>
    </message>
    <message>
        <source>Felvétel mentve: %1</source>
        <translation>Recording saved: %1</translation>
    </message>
    <message>
        <source>Visszajátszás: %1</source>
        <translation>Replaying: %1</translation>
    </message>
</context>
</TS>
