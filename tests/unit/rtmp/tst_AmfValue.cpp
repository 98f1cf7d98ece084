/*
 * Checks the AMF value type through its public interface: construction, lookup, editing, sharing,
 * comparison and conversion to number and text. Compound values share one payload between copies
 * and part on the first write, so many tests copy a value, change one side and then look at both.
 * Reads that find nothing give null and refused edits return false, which is why chained lookups
 * need no checks in between. The conversion tests are tables, where a _data slot fills the rows
 * and the slot of the same name runs once for each.
 */
#include "AmfTestSupport.h"

#include "rtmp/amf/Value.h"

#include <QTest>

#include <cmath>

using rtmp::amf::Value;

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in _data is no test of its own: it supplies rows to the slot named without the
// suffix, so the two must be renamed together.
class tst_AmfValue : public QObject
{
    Q_OBJECT

private slots:
    void constructorsPickTheType_data();
    void constructorsPickTheType();
    void objectKeepsMemberOrderAndLooksUp();
    void copiesShareUntilWritten();
    void setAndRemoveOnEachContainer();
    void mutableAccessReplacesOtherTypes();
    void equalityIsStrictAndDeep();
    void equalityOfSharedGraphsIsFast();
    void toNumber_data();
    void toNumber();
    void toText_data();
    void toText();
};

void tst_AmfValue::constructorsPickTheType_data()
{
    // The expected type travels as an int, which Qt Test can print when a comparison fails.
    QTest::addColumn<Value>("value");
    QTest::addColumn<int>("type");
    QTest::newRow("default") << Value() << int(Value::Type::Undefined);
    QTest::newRow("nullptr") << Value(nullptr) << int(Value::Type::Null);
    QTest::newRow("bool") << Value(true) << int(Value::Type::Boolean);
    QTest::newRow("int") << Value(5) << int(Value::Type::Integer);
    QTest::newRow("unsigned in range") << Value(7u) << int(Value::Type::Integer);
    QTest::newRow("int64 beyond 32 bits")
        << Value(std::int64_t(1) << 40) << int(Value::Type::Number);
    // The value decides here, not the C++ type: 7u fits a signed 32-bit integer and stays Integer,
    // while 4294967295 does not and becomes a Number.
    QTest::newRow("uint32 max") << Value(0xFFFFFFFFu) << int(Value::Type::Number);
    QTest::newRow("double") << Value(5.0) << int(Value::Type::Number);
    // C++ ranks the built-in conversion from pointer to bool above one through std::string, so
    // this row would catch text that turned into a Boolean.
    QTest::newRow("c string") << Value("x") << int(Value::Type::String);
    QTest::newRow("std::string") << Value(std::string("x")) << int(Value::Type::String);
    QTest::newRow("string_view") << Value(std::string_view("x")) << int(Value::Type::String);
    QTest::newRow("date") << Value::date(1.5e12, -60) << int(Value::Type::Date);
    QTest::newRow("array") << Value::array() << int(Value::Type::Array);
    QTest::newRow("object") << Value::object() << int(Value::Type::Object);
    QTest::newRow("bytes") << Value::byteArray({1, 2}) << int(Value::Type::ByteArray);
    QTest::newRow("xml doc") << Value::xmlDocument("<a/>") << int(Value::Type::XmlDocument);
    QTest::newRow("xml") << Value::xml("<a/>") << int(Value::Type::Xml);
    QTest::newRow("int vector") << Value(Value::IntVector{{1}, true})
                                << int(Value::Type::IntVector);
    QTest::newRow("uint vector") << Value(Value::UIntVector{{1}, false})
                                 << int(Value::Type::UIntVector);
    QTest::newRow("double vector")
        << Value(Value::DoubleVector{{1.5}, false}) << int(Value::Type::DoubleVector);
    QTest::newRow("object vector")
        << Value(Value::ObjectVector{"*", {Value(1)}, false}) << int(Value::Type::ObjectVector);
    QTest::newRow("dictionary") << Value(Value::Dictionary{{{Value(1), Value("a")}}, true})
                                << int(Value::Type::Dictionary);
    QTest::newRow("unsupported") << Value::unsupported() << int(Value::Type::Unsupported);
}

void tst_AmfValue::constructorsPickTheType()
{
    QFETCH(Value, value);
    QFETCH(int, type);
    QCOMPARE(int(value.type()), type);
    // Runs for all rows, so it ties the two calls together: a type counts as compound exactly when
    // it has a payload address to report.
    QCOMPARE(value.isCompound(), value.identity() != nullptr);
}

void tst_AmfValue::objectKeepsMemberOrderAndLooksUp()
{
    // The names are deliberately out of alphabetical order, so a container that sorted its members
    // would fail the checks below.
    Value o = Value::object({{"zeta", 1}, {"alpha", "two"}, {"mid", Value::object({{"x", 3.5}})}});
    const auto &members = o.asObject().members;
    QCOMPARE(members.size(), std::size_t(3));
    QCOMPARE(members[0].first, std::string("zeta"));
    QCOMPARE(members[1].first, std::string("alpha"));
    QCOMPARE(members[2].first, std::string("mid"));
    QCOMPARE(o.get("alpha").asString(), std::string("two"));
    QCOMPARE(o.get("mid").get("x").asNumber(), 3.5);
    // A missing name gives null, and asking null for a member gives null again. A lookup several
    // levels deep can therefore be written in one chain, whichever level is absent.
    QVERIFY(o.get("missing").isNull());
    QVERIFY(o.get("mid").get("missing").get("deeper").isNull());
    // The same holds for the wrong kind of value: a scalar has no members, and an object has no
    // items by position, even though its members are ordered.
    QVERIFY(Value(5).get("x").isNull());
    QVERIFY(o.at(0).isNull());
    QVERIFY(o.contains("zeta"));
    QVERIFY(!o.contains("Zeta"));

    // Replacing keeps the place; a new member goes last.
    o.set("zeta", 10);
    o.set("new", true);
    QCOMPARE(o.asObject().members.front().first, std::string("zeta"));
    QCOMPARE(o.asObject().members.front().second, Value(10));
    QCOMPARE(o.asObject().members.back().first, std::string("new"));

    // A typed object starts with both members sealed and closed to others. Setting an unknown name
    // opens it: z joins as a dynamic member and the sealed count stays 2.
    Value typed = Value::typedObject("a.B", {{"x", 1}, {"y", 2}});
    QCOMPARE(typed.asObject().sealedCount, std::size_t(2));
    QVERIFY(!typed.asObject().dynamic);
    typed.set("z", 3);
    QVERIFY(typed.asObject().dynamic);
    QCOMPARE(typed.asObject().sealedCount, std::size_t(2));
    // Sealed members come first in the list, so removing one must lower the count as well. If it
    // stayed at 2 after x is gone, the dynamic z would pass for a sealed member beside y.
    QVERIFY(typed.remove("x"));
    QCOMPARE(typed.asObject().sealedCount, std::size_t(1));
    QCOMPARE(typed.asObject().members.front().first, std::string("y"));
}

void tst_AmfValue::copiesShareUntilWritten()
{
    Value a = Value::object({{"k", 1}});
    Value b = a;
    // Equal identities show that the copy shares the payload. The write through b then gives b its
    // own, and a still reads 1.
    QCOMPARE(a.identity(), b.identity());
    b.set("k", 2);
    QVERIFY(a.identity() != b.identity());
    QCOMPARE(a.get("k"), Value(1));
    QCOMPARE(b.get("k"), Value(2));

    // A value placed inside itself is a copy of what it was, never a cycle.
    Value self = Value::object({{"n", 1}});
    // The argument still refers to the payload without "me" while the target gets a new one. The
    // inner value is thus the old {n: 1}, which has no "me" itself, and the graph stays a tree
    // that can be walked to its end.
    self.set("me", self);
    QCOMPARE(self.get("me").get("n"), Value(1));
    QVERIFY(self.get("me").get("me").isNull());

    Value list = Value::array({1});
    Value listCopy = list;
    list.append(2);
    QCOMPARE(listCopy.size(), std::size_t(1));
    QCOMPARE(list.size(), std::size_t(2));
}

void tst_AmfValue::setAndRemoveOnEachContainer()
{
    // An array has items by position and members by name. Setting "name" leaves both items where
    // they were and adds no third one, so at(2) is null.
    Value array = Value::array({1, 2});
    QVERIFY(array.set("name", "x"));
    QCOMPARE(array.get("name"), Value("x"));
    QCOMPARE(array.at(1), Value(2));
    QVERIFY(array.at(2).isNull());
    QVERIFY(array.remove("name"));
    // The second removal finds nothing and reports that by returning false.
    QVERIFY(!array.remove("name"));

    Value dictionary{Value::Dictionary{}};
    QVERIFY(dictionary.set("k", 1));
    // Setting a key that is already there replaces its value, so the size stays 1.
    QVERIFY(dictionary.set("k", 2));
    QCOMPARE(dictionary.size(), std::size_t(1));
    QCOMPARE(dictionary.get("k"), Value(2));
    QVERIFY(dictionary.remove("k"));
    QCOMPARE(dictionary.size(), std::size_t(0));

    Value vector{Value::ObjectVector{}};
    QVERIFY(vector.append("a"));
    QCOMPARE(vector.at(0), Value("a"));

    // Scalars refuse container edits and keep their value. This differs from mutableObject(),
    // which turns whatever it is called on into an object.
    Value text("abc");
    QVERIFY(!text.set("k", 1));
    QVERIFY(!text.append(1));
    QVERIFY(!text.remove("k"));
    QCOMPARE(text, Value("abc"));
}

void tst_AmfValue::mutableAccessReplacesOtherTypes()
{
    Value v(5);
    // The Integer 5 is dropped and an empty object takes its place, ready for the new member.
    v.mutableObject().members.emplace_back("a", 1);
    QVERIFY(v.isObject());
    QCOMPARE(v.get("a"), Value(1));
    Value copy = v;
    // Mutable access counts as a write, so the copy parts from v before the reference is handed
    // out. Without that the class name would show up in both.
    copy.mutableObject().className = "C";
    QCOMPARE(v.asObject().className, std::string());
    QCOMPARE(copy.asObject().className, std::string("C"));
}

void tst_AmfValue::equalityIsStrictAndDeep()
{
    // Equal means the same type and the same content, with no conversion: an Integer 1 is not a
    // Number 1.0, and undefined is not null.
    QVERIFY(Value(1) != Value(1.0));
    QVERIFY(Value() != Value(nullptr));
    QVERIFY(Value("1") != Value(1));
    // Numbers compare as their bit patterns would rather than by the == of double, which finds NaN
    // unequal to itself and 0.0 equal to -0.0.
    QVERIFY(Value(NAN) == Value(NAN));
    QVERIFY(Value(0.0) != Value(-0.0));
    QVERIFY(Value::xml("a") != Value::xmlDocument("a"));
    QVERIFY(Value::date(1, 0) != Value::date(1, 60));
    // Member order is part of the value, since it is also the order in which members are written.
    QVERIFY(Value::object({{"a", 1}, {"b", 2}}) != Value::object({{"b", 2}, {"a", 1}}));
    // Class name and member are the same on both sides. What differs is that typedObject seals its
    // member, while a plain object is dynamic.
    QVERIFY(Value::object({{"a", 1}}) != Value::typedObject("", {{"a", 1}}));
    QVERIFY(Value::array({1, Value::object({{"x", "y"}})}) ==
            Value::array({1, Value::object({{"x", "y"}})}));
    QVERIFY(Value::array({1}) != Value::array({1}, {{"k", 1}}));
    // Same items, but one vector is of fixed length and the other is not.
    QVERIFY(Value(Value::IntVector{{1, 2}, true}) != Value(Value::IntVector{{1, 2}, false}));
    // An externalizable object carries its content as raw bytes, so a difference in the last byte
    // alone must make two objects unequal.
    Value::Object external;
    external.className = "x";
    external.externalizable = true;
    external.externalBytes = {1, 2};
    Value::Object external2 = external;
    external2.externalBytes = {1, 3};
    QVERIFY(Value(external) != Value(external2));
}

void tst_AmfValue::equalityOfSharedGraphsIsFast()
{
    // Each level holds the one below twice: 2^60 paths, but only 60 distinct payloads.
    Value a = Value::array({1});
    // Built apart from a, so that no payload is common to both and the comparison cannot end at
    // the top by finding one address. It has to remember which pairs it has already compared, or
    // it would follow every path.
    Value b = Value::array({1});
    for (int i = 0; i < 60; ++i) {
        a = Value::array({a, a});
        b = Value::array({b, b});
    }
    QVERIFY(a == b);
    // The same shape with a different number at the very bottom, to show that skipping pairs
    // already seen does not hide a real difference.
    Value c = Value::array({2});
    for (int i = 0; i < 60; ++i)
        c = Value::array({c, c});
    QVERIFY(a != c);
}

void tst_AmfValue::toNumber_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << Value(-7) << -7.0;
    QTest::newRow("number") << Value(2.5) << 2.5;
    QTest::newRow("true") << Value(true) << 1.0;
    QTest::newRow("null") << Value(nullptr) << 0.0;
    QTest::newRow("undefined") << Value() << double(NAN);
    // Spaces around the number are ignored, and text with nothing in it counts as 0 rather than
    // NaN.
    QTest::newRow("text") << Value(" 12.5 ") << 12.5;
    QTest::newRow("empty text") << Value("") << 0.0;
    QTest::newRow("hex text") << Value("0x1A") << 26.0;
    QTest::newRow("signed text") << Value("-3") << -3.0;
    QTest::newRow("exponent") << Value("1e3") << 1000.0;
    QTest::newRow("Infinity") << Value("-Infinity") << -double(INFINITY);
    QTest::newRow("garbage") << Value("12px") << double(NAN);
    // C library parsers accept "inf", so it has to be turned away separately; of the two spellings
    // the full word Infinity is the one that counts.
    QTest::newRow("inf is not a number text") << Value("inf") << double(NAN);
    QTest::newRow("double sign") << Value("+-1") << double(NAN);
    QTest::newRow("date") << Value::date(42) << 42.0;
    QTest::newRow("object") << Value::object() << double(NAN);
}

void tst_AmfValue::toNumber()
{
    QFETCH(Value, value);
    QFETCH(double, expected);
    double got = value.toNumber();
    // NaN is unequal to everything, itself included, so it is recognised by isnan instead of being
    // compared.
    if (std::isnan(expected))
        QVERIFY2(std::isnan(got), QByteArray::number(got).constData());
    else
        QCOMPARE(got, expected);
}

void tst_AmfValue::toText_data()
{
    QTest::addColumn<Value>("value");
    // Qt Test stores a literal streamed into a row as a QString, so the column must have that
    // type.
    QTest::addColumn<QString>("expected");
    QTest::newRow("integer") << Value(-7) << "-7";
    QTest::newRow("whole number") << Value(5.0) << "5";
    QTest::newRow("fraction") << Value(0.1) << "0.1";
    // Whole numbers are written out in digits up to here; the next row, ten times larger, has
    // switched to an exponent.
    QTest::newRow("large whole") << Value(1e20) << "100000000000000000000";
    QTest::newRow("very large") << Value(1e21) << "1e+21";
    QTest::newRow("NaN") << Value(NAN) << "NaN";
    // The sign is lost in text, although equality tells the two zeros apart.
    QTest::newRow("negative zero") << Value(-0.0) << "0";
    QTest::newRow("infinity") << Value(double(INFINITY)) << "Infinity";
    QTest::newRow("bool") << Value(false) << "false";
    QTest::newRow("null") << Value(nullptr) << "null";
    QTest::newRow("undefined") << Value() << "undefined";
    QTest::newRow("string") << Value("a,b") << "a,b";
    // Items are joined by commas, an undefined one leaves an empty place, and an inner array is
    // joined the same way without brackets: "1", "", "x" and "2,3" give 1,,x,2,3.
    QTest::newRow("array") << Value::array({1, Value(), "x", Value::array({2, 3})}) << "1,,x,2,3";
    QTest::newRow("object") << Value::object() << "[object Object]";
}

void tst_AmfValue::toText()
{
    QFETCH(Value, value);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(value.toText()), expected);
}

// Nothing here needs an event loop, so no application object is created. The .moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(tst_AmfValue)
#include "tst_AmfValue.moc"
