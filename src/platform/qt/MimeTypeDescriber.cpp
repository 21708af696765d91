/*
 * Looks up file types in Qt's MIME database, by a file's path or by a bare extension. Both lookups
 * treat an invalid type, the database's default type, or a type without a description the same
 * way: they return nothing rather than a generic label.
 */
#include "platform/qt/MimeTypeDescriber.h"

#include <QMimeDatabase>
#include <QMimeType>

std::optional<FileTypeDescription> MimeTypeDescriber::describeFile(const std::string& path) const
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path));
    if (!type.isValid() || type.isDefault() || type.comment().isEmpty())
        return std::nullopt;
    return FileTypeDescription{.description = type.comment().toStdString(), .identifier = type.name().toStdString()};
}

std::optional<std::string> MimeTypeDescriber::describeExtension(const std::string& extension) const
{
    if (extension.empty())
        return std::nullopt;
    // The database matches file names, so the extension is joined to a fixed base name: "pdf" is
    // looked up as "file.pdf". Several types may match, and the first one with a description is
    // returned.
    const auto types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + QString::fromStdString(extension));
    for (const QMimeType& type : types)
        if (type.isValid() && !type.isDefault() && !type.comment().isEmpty())
            return type.comment().toStdString();
    return std::nullopt;
}
