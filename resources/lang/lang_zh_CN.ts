<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CXBase_T1SDlgQt</name>
    <message>
        <source>10BASE-T1S Settings</source>
        <translation>10BASE-T1S 设置</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>通道</translation>
    </message>
    <message>
        <source>Option</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>Show Sync Code</source>
        <translation>显示 Sync Data</translation>
    </message>
    <message>
        <source>FCS in Byte Order</source>
        <translation>按 Byte 顺序显示 FCS</translation>
    </message>
    <message>
        <source>Display 5B Code</source>
        <translation>显示 5B Data</translation>
    </message>
    <message>
        <source>Show MAC fo Each Row</source>
        <translation>每个 Row 都显示 MAC</translation>
    </message>
    <message>
        <source>Show MAC Data</source>
        <translation>显示 MAC Data</translation>
    </message>
    <message>
        <source>Transport Layer Data</source>
        <translation>仅 Transport 层 Data</translation>
    </message>
    <message>
        <source>Transport Layer Data &amp; Header</source>
        <translation>Transport 层 Header 与 Data</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>分析范围</translation>
    </message>
    <message>
        <source>Decode Range</source>
        <translation>选择分析范围</translation>
    </message>
    <message>
        <source>From</source>
        <translation>起始位置</translation>
    </message>
    <message>
        <source>To</source>
        <translation>结束位置</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>波形颜色</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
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
        <translation>缓冲区起点</translation>
    </message>
    <message>
        <source>Buffer Tail</source>
        <translation>缓冲区终点</translation>
    </message>
    <message>
        <source>Cursor Trigger(T)</source>
        <translation>触发光标(T)</translation>
    </message>
    <message>
        <source>Cursor A</source>
        <translation>光标 A</translation>
    </message>
    <message>
        <source>Cursor B</source>
        <translation>光标 B</translation>
    </message>
    <message>
        <source>Cursor C</source>
        <translation>光标 C</translation>
    </message>
    <message>
        <source>Cursor D</source>
        <translation>光标 D</translation>
    </message>
    <message>
        <source>Cursor E</source>
        <translation>光标 E</translation>
    </message>
</context>
</TS>
