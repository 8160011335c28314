/*
 * Parses a page's HTML with Gumbo and picks the title, description and picture address for a
 * preview card. UrlPreviewData::fromDocument cuts the input to its readable part, walks the tree
 * once while a Found record notes what has turned up, then fills gaps from the title element, an
 * image address inside the title, and the page's own address. The tree is freed on return; the
 * results are QString copies that do not depend on it.
 */
#include "views/widgets/url_preview/url_preview_data.h"

#include "helpers/file_helper.h"

#include <QRegularExpression>
#include <gumbo.h>
#include <memory>

namespace kx {

namespace {

QString attribute(const GumboElement &e, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&e.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

QString textOf(const GumboNode *node)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)
        return QString::fromUtf8(node->v.text.text);
    if (node->type != GUMBO_NODE_ELEMENT) return {};
    QString out;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) out += textOf(static_cast<const GumboNode *>(children.data[i]));
    return out;
}

// The parser's work grows with the square of the nesting depth, and a page
// may nest as deep as it likes: only the part before the page's 4097th start
// tag is read (the preview fields live in its head), and the parse errors,
// which nothing reads, are not recorded (each one copies the open tags).
constexpr int kMaxStartTags = 4096;

// Counts each '<' followed by an ASCII letter, so end tags and '<!' do not count, though such a
// pair inside a script or comment does. With more than 4096 the result is the offset of the 4097th
// '<'; otherwise it is the full size, which is 0 for empty input.
qsizetype readablePart(const QByteArray &html)
{
    int tags = 0;
    for (qsizetype i = 0; i + 1 < html.size(); ++i) {
        const char next = html[i + 1];
        const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
        if (html[i] == '<' && letter && ++tags > kMaxStartTags) return i;
    }
    return html.size();
}

const GumboOptions &parseOptions()
{
    static const GumboOptions options = [] {
        GumboOptions o = kGumboDefaultOptions;
        o.max_errors = 0;
        return o;
    }();
    return options;
}

// The flags are kept apart from the values so that a matching tag with an empty or absent content
// attribute still counts as the first match.
struct Found {
    bool title = false, description = false, image = false, titleElement = false;
    UrlPreviewData data;
    QString titleText;
};

// Document order, depth first; the first match of each field wins. The
// depth is bounded so a hostile page cannot exhaust the stack.
void walk(const GumboNode *node, Found &f, int depth)
{
    if (node->type != GUMBO_NODE_ELEMENT || depth > 256) return;
    const GumboElement &e = node->v.element;
    if (e.tag == GUMBO_TAG_META) {
        const QString property = attribute(e, "property");
        const QString name = attribute(e, "name");
        const auto is = [&](const char *a, const char *b) {
            return property == QLatin1String(a) || name == QLatin1String(a)
                   || (b && (property == QLatin1String(b) || name == QLatin1String(b)));
        };
        if (!f.title && is("og:title", "title")) {
            f.title = true;
            f.data.title = attribute(e, "content");
        } else if (!f.description && is("og:description", "description")) {
            f.description = true;
            f.data.description = attribute(e, "content");
        } else if (!f.image && is("og:image", nullptr)) {
            f.image = true;
            f.data.image = attribute(e, "content");
        }
    } else if (e.tag == GUMBO_TAG_TITLE && !f.titleElement) {
        f.titleElement = true;
        f.titleText = textOf(node);
    }
    for (unsigned i = 0; i < e.children.length; ++i)
        walk(static_cast<const GumboNode *>(e.children.data[i]), f, depth + 1);
}

} // namespace

UrlPreviewData UrlPreviewData::fromDocument(const QByteArray &html, const QString &address)
{
    std::unique_ptr<GumboOutput, void (*)(GumboOutput *)> output(
        gumbo_parse_with_options(&parseOptions(), html.constData(), size_t(readablePart(html))),
        [](GumboOutput *o) { gumbo_destroy_output(&parseOptions(), o); });
    Found f;
    if (output) walk(output->root, f, 0);
    UrlPreviewData data = f.data;
    if (data.title.isEmpty()) data.title = f.titleText.trimmed();
    if (!data.title.isEmpty() && data.image.isEmpty() && data.title.contains(QLatin1String("http"))) {
        const QString first = data.getFirstUrl();
        if (FileHelper::isImage(first)) data.image = first;
    }
    // Applies only when the title is all there is; a page with no title keeps an empty
    // description.
    if (!data.title.isEmpty() && data.description.isEmpty() && data.image.isEmpty()) data.description = address;
    return data;
}

QString UrlPreviewData::getFirstUrl() const
{
    static const QRegularExpression re(QStringLiteral(
        "(https?:\\/\\/"
        "(?:www\\.|(?!www))[a-zA-Z0-9][a-zA-Z0-9-]+[a-zA-Z0-9]\\.[^\\s]{2,}|www\\.[a-zA-Z0-9][a-zA-Z0-9-]+["
        "a-zA-Z0-9]\\.[^\\s]{2,}|https?:\\/\\/"
        "(?:www\\.|(?!www))[a-zA-Z0-9]+\\.[^\\s]{2,}|www\\.[a-zA-Z0-9]+\\.[^\\s]{2,})"));
    const QRegularExpressionMatch m = re.match(title);
    return m.hasMatch() ? m.captured(0) : QString();
}

} // namespace kx
