<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>CXBase_T1SDlgQt</name>
    <message>
        <source>10BASE-T1S Settings</source>
        <translation>10BASE-T1S 設定</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Option</source>
        <translation>選項</translation>
    </message>
    <message>
        <source>Show Sync Code</source>
        <translation>顯示 Sync Data</translation>
    </message>
    <message>
        <source>FCS in Byte Order</source>
        <translation>按 Byte 順序顯示 FCS</translation>
    </message>
    <message>
        <source>Display 5B Code</source>
        <translation>顯示 5B Data</translation>
    </message>
    <message>
        <source>Show MAC fo Each Row</source>
        <translation>每個 Row 都顯示 MAC</translation>
    </message>
    <message>
        <source>Show MAC Data</source>
        <translation>顯示 MAC Data</translation>
    </message>
    <message>
        <source>Transport Layer Data</source>
        <translation>僅 Transport 層 Data</translation>
    </message>
    <message>
        <source>Transport Layer Data &amp; Header</source>
        <translation>Transport 層 Header 與 Data</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>分析範圍</translation>
    </message>
    <message>
        <source>Decode Range</source>
        <translation>選擇分析範圍</translation>
    </message>
    <message>
        <source>From</source>
        <translation>起始位置</translation>
    </message>
    <message>
        <source>To</source>
        <translation>結束位置</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>波形顏色</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>預設</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>LxRangeCtrl</name>
    <message>
        <source>Buffer Head</source>
        <translation>緩衝區起點</translation>
    </message>
    <message>
        <source>Buffer Tail</source>
        <translation>緩衝區終點</translation>
    </message>
    <message>
        <source>Cursor Trigger(T)</source>
        <translation>觸發游標(T)</translation>
    </message>
    <message>
        <source>Cursor A</source>
        <translation>游標 A</translation>
    </message>
    <message>
        <source>Cursor B</source>
        <translation>游標 B</translation>
    </message>
    <message>
        <source>Cursor C</source>
        <translation>游標 C</translation>
    </message>
    <message>
        <source>Cursor D</source>
        <translation>游標 D</translation>
    </message>
    <message>
        <source>Cursor E</source>
        <translation>游標 E</translation>
    </message>
</context>
</TS>
