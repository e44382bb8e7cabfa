<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>LxRangeCtrl</name>
    <message>
        <source>Buffer Head</source>
        <translation></translation>
    </message>
    <message>
        <source>Buffer Tail</source>
        <translation></translation>
    </message>
    <message>
        <source>Cursor Trigger(T)</source>
        <translation></translation>
    </message>
    <message>
        <source>Cursor A</source>
        <translation></translation>
    </message>
    <message>
        <source>Cursor B</source>
        <translation></translation>
    </message>
    <message>
        <source>Cursor C</source>
        <translation></translation>
    </message>
    <message>
        <source>Cursor D</source>
        <translation></translation>
    </message>
    <message>
        <source>Cursor E</source>
        <translation></translation>
    </message>
</context>
</TS>
