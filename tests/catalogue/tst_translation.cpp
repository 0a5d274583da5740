#include "catalogue/PictureStorage.h"
#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/TMemTable.h"
#include "engine/TTransport.h"
#include "platform/imaging/EImagingError.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/imaging/TRaster.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

#include <functional>

using Failing = std::function<void()>;
Q_DECLARE_METATYPE(Failing)

namespace {

// Gives every text it is asked for as "{context|text}", the placeholders kept, so a test
// sees which texts went through a translator, under which context, and that the values
// were put in after translating.
class MarkingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QStringLiteral("{%1|%2}").arg(QString::fromUtf8(context), QString::fromUtf8(sourceText));
    }
};

QString messageOf(const Failing &call)
{
    try {
        call();
    } catch (const EDatabaseError &e) {
        return e.message();
    } catch (const EImagingError &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

// The texts a person reads are looked up under their class (or file) as context and are
// whole sentences with the values put in afterwards: tr() in QObject classes and in
// classes with their own tr functions, translate() in free functions, and names kept as
// plain strings (format names, PNG steps) translated where they are shown.
class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QCoreApplication::installTranslator(&m_translator)); }
    void cleanupTestCase() { QCoreApplication::removeTranslator(&m_translator); }

    void errorsAreTranslated_data()
    {
        QTest::addColumn<Failing>("call");
        QTest::addColumn<QString>("expected");   // the whole message, or its start when it ends in "..."

        QTest::newRow("free function") << Failing([] {
            FieldValues::normalise(TFieldDef{QStringLiteral("Sex"), TFieldType::Int8, 0}, 300);
        }) << "{FieldValues|300 is not a valid value for field 'Sex'. The allowed range is -128 to 127}";
        QTest::newRow("QObject class") << Failing([] {
            TMemTable table;
            table.setObjectName(QStringLiteral("people"));
            table.fieldByName(QStringLiteral("Nickname"));
        }) << "{TDataSet|people: Field 'Nickname' not found}";
        QTest::newRow("class with tr functions") << Failing([] {
            TTransport transport(QStringLiteral("net"));
            transport.setProtocol(TTransport::TcpIp);
            transport.activate();
        }) << "{TTransport|No database server name given}";
        QTest::newRow("struct with tr functions")
            << Failing([] { TImagingLimits::check(0, 5); }) << "{TImagingLimits|The picture has no pixels (0 x 5).}";
        QTest::newRow("namespace") << Failing([] {
            PictureStorage::prepare(TRaster(), QSize(1, 1), QStringLiteral("xyz"));
        }) << "{PictureStorage|Error saving picture. Type: xyz}";
        QTest::newRow("format name and reason")
            << Failing([] { TPictureCodecs::bitmap().decode(QByteArray("XY-not-a-bitmap-at-all")); })
            << "{ByteReader|Not a valid {ByteReader|bitmap} file: {BmpCodec|it does not start with \"BM\".}}";
        QTest::newRow("format name of a truncated file")
            << Failing([] { TPictureCodecs::bitmap().decode(QByteArray("BM")); })
            << "{ByteReader|The {ByteReader|bitmap} file is truncated or damaged.}";
        QTest::newRow("library step") << Failing([] {
            // A signature, then a chunk whose type is no type: libpng refuses the header.
            TPictureCodecs::forType(QStringLiteral("png"))->decode(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(12, '\0'));
        }) << "{PngCodec|{PngCodec|Not a valid PNG file}: ...";
    }

    void errorsAreTranslated()
    {
        QFETCH(Failing, call);
        QFETCH(QString, expected);
        const QString message = messageOf(call);
        if (expected.endsWith(QLatin1String("...")))
            QVERIFY2(message.startsWith(expected.chopped(3)), qPrintable(message));
        else
            QCOMPARE(message, expected);
    }

private:
    MarkingTranslator m_translator;
};

QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
