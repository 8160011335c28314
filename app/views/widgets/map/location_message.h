#pragma once
// The place and trace messages of a chat: the body above a map preview.
// Each answers nullptr when the message holds no place (or no trace), and
// the row then shows its body as text.
class QWidget;

namespace kx {

struct RendererRequest;

QWidget *locationMessage(const RendererRequest &request, QWidget *parent);
QWidget *locationTraceMessage(const RendererRequest &request, QWidget *parent);

} // namespace kx
