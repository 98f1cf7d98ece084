/*
 * Checks the JSON form of AMF values in both directions. Values built in code are turned into JSON
 * and compared with fixed text, or read back and compared with the originals; documents written by
 * hand go through values, and through AMF3 bytes, and must come out unchanged. Malformed documents
 * must raise a FormError whose message starts with the path of the faulty spot. The tests share no
 * state, so they can run alone or in any order.
 */
#include <QTest>

// moc reads this file's includes and cannot parse the JSON library; it needs none of them.
#ifndef Q_MOC_RUN
#include "JsonForm.h"

#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"
#endif

#include <cmath>

using amfcat::JsonForm;
using rtmp::amf::Value;
using Json = JsonForm::Json;

class tst_AmfJson : public QObject
{
    Q_OBJECT

private slots:
    void everyTypeHasItsOwnShape();
    void valuesRoundTripWithSharing();
    void jsonRoundTripIsExact_data();
    void jsonRoundTripIsExact();
    void badDocumentsAreRefused_data();
    void badDocumentsAreRefused();
};

void tst_AmfJson::everyTypeHasItsOwnShape()
{
    // The order matches the expected text below. The bytes ff fe are not valid UTF-8 and JSON has
    // no number for NaN, so the one is written as hex and the other as a string.
    std::vector<Value> values = {
        Value(5),
        Value(5.0),
        Value(),
        Value(nullptr),
        Value::date(12, -60),
        Value::byteArray({1, 2}),
        Value::xml("<a/>"),
        Value::xmlDocument("<a/>"),
        Value(std::string("\xff\xfe")),
        Value(NAN),
        Value::unsupported(),
    };
    Json json = JsonForm::toJson(values);
    // Comparing the text, not the parsed JSON, also fixes the order of keys and keeps the int 5
    // apart from the double 5.0.
    QCOMPARE(QString::fromStdString(json.dump()),
             QStringLiteral(R"([{"int":5},{"double":5.0},{"undefined":true},null,)"
                            R"({"date":12.0,"timezone":-60},{"bytes":"0102"},{"xml":"<a/>"},)"
                            R"({"xmldocument":"<a/>"},{"string":{"hex":"fffe"}},)"
                            R"({"double":"NaN"},{"unsupported":true}])"));
}

void tst_AmfJson::valuesRoundTripWithSharing()
{
    // The same slot is put into the array twice, into the dictionary as a key and into the object
    // vector, so sharing is tested across separate top-level values.
    Value slot = Value::typedObject("Slot", {{"id", 1}, {"state", "true,false"}});
    std::vector<Value> values = {
        Value::array({slot, slot}, {{"key", Value::array()}}),
        Value(Value::Dictionary{{{slot, Value(-0.0)}}, true}),
        Value(Value::Object{"ext.Unknown", 0, {}, false, true, {0xde, 0xad}}),
        Value(Value::IntVector{{-1, 2}, true}),
        Value(Value::UIntVector{{0xFFFFFFFFu}, false}),
        Value(Value::DoubleVector{{double(INFINITY), 0.1}, false}),
        Value(Value::ObjectVector{"Slot", {slot}, true}),
        Value(Value::Object{"", 0, {{"dyn\xc3\xa9", 1}}, true, false, {}}),
        Value::date(NAN),
    };
    Json json = JsonForm::toJson(values);
    std::vector<Value> back = JsonForm::fromJson(json);
    // The last value is a date of NaN, which as a plain double never equals itself, so this holds
    // only if Value's equality makes allowance for that.
    QVERIFY(back == values);
    // The slot appears four times; it is written once, with an id, and referred to after.
    QCOMPARE(json.dump().find("\"ref\":1") != std::string::npos, true);
    // Equality would also accept separate copies. The identities show that one object came back,
    // both within the array and between it and the object vector at index 6.
    QCOMPARE(back[0].at(0).identity(), back[0].at(1).identity());
    QCOMPARE(back[0].at(0).identity(), back[6].at(0).identity());
    // Writing the values read back gives the same ids and references again, so numbering does not
    // depend on how the values were made.
    QVERIFY(JsonForm::toJson(back) == json);
}

// The result is compared letter by letter, so a new row has to be written as dump() writes it: no
// spaces, keys in the same order, 2.0 for a whole double.
void tst_AmfJson::jsonRoundTripIsExact_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("scalars") << R"([{"int":-7},{"double":0.5},true,false,null,"text"])";
    QTest::newRow("object") << R"([{"object":{"class":"P","sealed":1,"members":[["x",{"int":1}],)"
                               R"(["y",{"double":2.0}]]}}])";
    QTest::newRow("array") << R"([{"array":{"dense":[{"int":1}],"assoc":[["k","v"]]}}])";
    QTest::newRow("shared") << R"([{"array":{"dense":[{"bytes":"00","id":1},{"ref":1}],)"
                               R"("assoc":[]}}])";
    QTest::newRow("non-finite") << R"([{"double":"-Infinity"},{"date":"NaN"}])";
    // None of the bytes ff, fe and c0 can occur in valid UTF-8, so class name, member name and XML
    // text each need the hex form. The key "sealed" is absent and has to stay absent.
    QTest::newRow("text as hex") << R"([{"object":{"class":{"hex":"ff"},"members":[[{"hex":"fe"},)"
                                    R"({"xml":{"hex":"c0"}}]]}}])";
}

void tst_AmfJson::jsonRoundTripIsExact()
{
    QFETCH(QString, document);
    Json json = Json::parse(document.toStdString());
    auto values = JsonForm::fromJson(json);
    QCOMPARE(QString::fromStdString(JsonForm::toJson(values).dump()), document);
    // And through AMF3 bytes as well.
    rtmp::amf::Writer writer;
    // All values go through one writer and are read back as one sequence. AMF3 integers hold 29
    // bits, so ints in the rows should stay within -268435456 to 268435455 to come back as ints.
    for (const Value &v : values)
        QVERIFY(writer.writeAmf3(v).ok());
    rtmp::amf::Reader reader(writer.bytes());
    auto decoded = reader.readAmf3Sequence();
    QVERIFY(decoded.ok());
    QCOMPARE(QString::fromStdString(JsonForm::toJson(*decoded).dump()), document);
}

// Each message is the start of the expected error: "$" for the document, then the path down to the
// fault. The rest of the wording may change without breaking a row.
void tst_AmfJson::badDocumentsAreRefused_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("message");
    QTest::newRow("not an array") << R"({"int":1})"
                                  << "$: expected an array of values";
    QTest::newRow("unknown type") << R"([{"float":1}])"
                                  << "$[0]: unknown type \"float\"";
    QTest::newRow("two types") << R"([{"int":1,"double":1}])"
                               << "$[0]: more than one type";
    // The id does exist, but only in the second value. References may point backwards only, so a
    // reader can resolve them in one pass.
    QTest::newRow("ref before id") << R"([{"ref":1},{"bytes":"","id":1}])"
                                   << "$[0]: ref to an id not defined before";
    QTest::newRow("id twice") << R"([{"bytes":"","id":1},{"bytes":"","id":1}])"
                              << "$[1]: id defined twice";
    QTest::newRow("id on scalar") << R"([{"int":1,"id":1}])"
                                  << "$[0]: id on a value";
    // 4294967296 is 2 to the power of 32; cut down to 32 bits it would pass as 0 unnoticed.
    QTest::newRow("int beyond 32 bits") << R"([{"int":4294967296}])"
                                        << "$[0].int: outside";
    QTest::newRow("odd hex") << R"([{"bytes":"abc"}])"
                             << "$[0].bytes: odd number";
    QTest::newRow("bad hex") << R"([{"bytes":"zz"}])"
                             << "$[0].bytes: not a hex digit";
    QTest::newRow("timezone off date") << R"([{"int":1,"timezone":5}])"
                                       << "$[0]: timezone";
    // Two sealed members are claimed where the list has one.
    QTest::newRow("sealed past members") << R"([{"object":{"sealed":2,"members":[["a",null]]}}])"
                                         << "$[0].object.sealed";
    QTest::newRow("unknown object key") << R"([{"object":{"klass":"x"}}])"
                                        << "$[0].object: unknown key \"klass\"";
    QTest::newRow("member not a pair") << R"([{"object":{"members":[["a"]]}}])"
                                       << "$[0].object.members[0]: expected [name, value]";
    // The path counts straight into the vector and leaves out the "items" key.
    QTest::newRow("uint negative") << R"([{"uintvector":{"items":[-1]}}])"
                                   << "$[0].uintvector[0]: out of range";
    QTest::newRow("vector without items") << R"([{"intvector":{}}])"
                                          << "$[0].intvector: missing \"items\"";
    // The spelling counts: "NaN" is accepted in the rows above, "nan" is not.
    QTest::newRow("bad double") << R"([{"double":"nan"}])"
                                << "$[0].double: expected a number";
}

void tst_AmfJson::badDocumentsAreRefused()
{
    QFETCH(QString, document);
    QFETCH(QString, message);
    // Parsed outside the try block: every row is well-formed JSON, and a slip in its syntax must
    // not pass for a refusal by JsonForm.
    Json json = Json::parse(document.toStdString());
    try {
        JsonForm::fromJson(json);
        // Reached only when nothing was thrown. QFAIL records the failure and returns, so the
        // handler below does not see it.
        QFAIL("accepted");
    } catch (const JsonForm::FormError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(message), e.what());
    }
}

// Nothing here needs an event loop, so no application object is made.
QTEST_APPLESS_MAIN(tst_AmfJson)
#include "tst_AmfJson.moc"
