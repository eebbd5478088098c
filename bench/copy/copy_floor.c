/* The floor under a table copy's round trip, for copy_bench.py: a bare web
 * view whose page hands the same table to a native message handler that
 * answers null at once, in the page's own world. Each call is timed from
 * the page's side, from JSON.stringify of the call to the settled promise
 * of postMessage; that is what any page-to-native call of this size costs
 * before the shell does anything with it.
 *
 * Usage: copy_floor CALLS [WARM]
 * Prints one line, the JSON text {"calls": [ms, ...]} of the first call and
 * CALLS more, and exits 0; exits 1 when the page cannot be run. Rendering
 * as the program renders without a GPU: cairo, no accelerated compositing.
 *
 * WARM says what the page does before the timed calls, 1.5 s before them:
 * "none" (the default); "other", 20 calls of another table of the same
 * size and shape through the same handler; "same", JSON.stringify of the
 * page's own call, not posted; or "both". Whatever lead the first timed
 * call keeps over the later ones after that belongs to the engine and the
 * page's own data, not to anything a shell could send or build ahead.
 */
#include <webkit/webkit.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The largest table the command takes, made as tests/e2e/pages/copy.js makes
 * it for the copy benchmark's recipe: 500 x 20 cells with 2,000,000 bytes of
 * ASCII text spread evenly, column j 40 + 7j wide. */
static const char page_template[] =
    "<!doctype html><meta charset=utf-8><title>floor</title><script>\n"
    "'use strict';\n"
    "const calls = %d;\n"
    "const rows = 500, cols = 20, bytes = 2000000;\n"
    "function cell(i, j, length) {\n"
    "  const head = 'r' + i + 'c' + j + '.';\n"
    "  return length <= head.length ? head.slice(0, length) : head + 'x'.repeat(length - head.length);\n"
    "}\n"
    "const base = Math.floor(bytes / (rows * cols)), extra = bytes %% (rows * cols);\n"
    "const table = [];\n"
    "for (let i = 0; i < rows; i++) {\n"
    "  const row = [];\n"
    "  for (let j = 0; j < cols; j++) row.push(cell(i, j, base + (i * cols + j < extra ? 1 : 0)));\n"
    "  table.push(row);\n"
    "}\n"
    "// Read out of JSON text, as copy.js reads its table and as a web app\n"
    "// holds one it was sent: joined in the page, the cells would be the\n"
    "// engine's ropes, which only the first call's JSON.stringify flattens.\n"
    "const args = { rows: JSON.parse(JSON.stringify(table)), widths: Array.from({ length: cols }, (_, j) => 40 + 7 * j) };\n"
    "const handler = window.webkit.messageHandlers.floor;\n"
    "const warm = '%s';\n"
    "window.addEventListener('load', async () => {\n"
    "  if (warm === 'other' || warm === 'both') {\n"
    "    const other = JSON.parse(JSON.stringify(table.map((row) => row.map((text) => 'w' + text.slice(1)))));\n"
    "    for (let n = 0; n < 20; n++)\n"
    "      await handler.postMessage(JSON.stringify({ id: 'warm:' + n, command: 'copy_telegram_table',\n"
    "                                                 args: { rows: other, widths: args.widths } }));\n"
    "  }\n"
    "  if (warm === 'same' || warm === 'both')\n"
    "    JSON.stringify({ id: 'warm', command: 'copy_telegram_table', args });\n"
    "  if (warm !== 'none') await new Promise((settled) => setTimeout(settled, 1500));\n"
    "  const times = [];\n"
    "  for (let n = 0; n <= calls; n++) {\n"
    "    const started = performance.now();\n"
    "    const text = JSON.stringify({ id: 'floor:' + n, command: 'copy_telegram_table', args });\n"
    "    await handler.postMessage(text);\n"
    "    times.push(performance.now() - started);\n"
    "  }\n"
    "  window.webkit.messageHandlers.done.postMessage(JSON.stringify({ calls: times }));\n"
    "});\n"
    "</script>\n";

static gboolean on_call(WebKitUserContentManager *manager, JSCValue *message, WebKitScriptMessageReply *reply,
                        gpointer data) {
    (void)manager;
    (void)data;
    JSCValue *null = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, null);
    g_object_unref(null);
    return TRUE;
}

static void on_done(WebKitUserContentManager *manager, JSCValue *message, gpointer loop) {
    (void)manager;
    char *text = jsc_value_to_string(message);
    puts(text);
    fflush(stdout);
    g_free(text);
    g_main_loop_quit(loop);
}

int main(int argc, char **argv) {
    const int calls = argc > 1 ? atoi(argv[1]) : 10;
    const char *warm = argc > 2 ? argv[2] : "none";
    if (calls < 0) return 1;
    if (strcmp(warm, "none") != 0 && strcmp(warm, "other") != 0 && strcmp(warm, "same") != 0 &&
        strcmp(warm, "both") != 0) {
        fprintf(stderr, "copy_floor: WARM is none, other, same or both\n");
        return 1;
    }
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    gtk_init();
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);

    WebKitUserContentManager *manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_call), NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", NULL);
    g_signal_connect(manager, "script-message-received::done", G_CALLBACK(on_done), loop);
    webkit_user_content_manager_register_script_message_handler(manager, "done", NULL);

    WebKitWebView *view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, NULL));
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget *window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    gtk_window_present(GTK_WINDOW(window));

    char *html = g_strdup_printf(page_template, calls, warm);
    webkit_web_view_load_html(view, html, "https://floor.invalid/");
    g_free(html);
    g_main_loop_run(loop);

    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(manager);
    g_main_loop_unref(loop);
    return 0;
}
