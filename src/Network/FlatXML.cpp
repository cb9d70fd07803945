/*
 * Streams a document through Qt's pull parser with one text buffer, which is emptied at each start
 * and end tag and stored under the name of the element that closes.
 */
#include "Network/FlatXML.h"

#include <QXmlStreamReader>

namespace quavel {

FlatXML::Map FlatXML::parse(std::string_view bytes, std::optional<Root> root) {
    Map out;
    // The reader works on the caller's bytes without a copy; the map gets strings of its own.
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    QString text;
    bool first = true;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return out;
        case QXmlStreamReader::StartElement:
            if (first && root &&
                (xml.namespaceUri() != QLatin1StringView(root->namespaceURI.data(), qsizetype(root->namespaceURI.size())) ||
                 xml.name() != QLatin1StringView(root->name.data(), qsizetype(root->name.size()))))
                return out;
            first = false;
            // Drops the parent's text so far: <a>x<b>y</b>z</a> gives b = y and a = z.
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            if (!xml.isCDATA()) text += xml.text();
            break;
        case QXmlStreamReader::EndElement: {
            const QString value = text.trimmed();
            // A blank element adds no entry, so a later one of that name can still fill it.
            if (!value.isEmpty()) out.try_emplace(xml.name().toString().toStdString(), value.toStdString());
            text.clear();
            break;
        }
        default:
            break;
        }
    }
    return out;
}

}  // namespace quavel
