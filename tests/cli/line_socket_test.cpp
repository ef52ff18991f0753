// The local socket between copies, and the sync asked of a running copy over it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "cli/sync_server.h"
#include "fixtures/owner_thread_queue.h"
#include "platform/ipc/line_socket.h"
#include "runtime/event_loop.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;

// Runs both ends of a local socket inside one process, each test with its own temporary folder and
// a socket path in it. The first tests use listener and connections directly; the last puts a
// SyncServer on an event loop in a second thread and asks it for a sync as another copy would.
// Results are read in two steps throughout: a Result that is not Ok is a failure, while an Ok one
// with an empty optional means that nobody listens or the peer has closed. Ok must therefore be
// checked before Value, and has_value before the content is used.
class LineSocketTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works with a path built
  // from an empty folder name.
  void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }
  testing::TemporaryFolder folder;
  // Built from folder, so it must stay declared after it: members are initialised in declaration
  // order.
  Text path = folder.Path() + "/s.sock";
};

TEST_F(LineSocketTest, CarriesLinesBothWaysAndSaysWhenThePeerClosed) {
  ipc::LineListener listener;
  ASSERT_TRUE(listener.Listen(path).Ok());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits; 0600 lets only the owner read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Connecting succeeds before Accept is called because the kernel queues the connection, so one
  // thread can play both sides.
  Result<std::optional<ipc::LineConnection>> client = ipc::ConnectLocal(path);
  ASSERT_TRUE(client.Ok()) << client.Error();
  ASSERT_TRUE(client.Value().has_value());
  Result<std::optional<ipc::LineConnection>> served = listener.Accept(2000);
  ASSERT_TRUE(served.Ok() && served.Value().has_value());
  // References into the two Results, which must outlive them.
  ipc::LineConnection& a = *client.Value();
  ipc::LineConnection& b = *served.Value();
  EXPECT_TRUE(b.PeerIsSameUser());
  ASSERT_TRUE(a.WriteLine("第一行", 1000).Ok());
  // An empty line is a line of its own and must not be mistaken for the end of the stream.
  ASSERT_TRUE(a.WriteLine("", 1000).Ok());
  ASSERT_TRUE(a.WriteLine("third", 1000).Ok());
  for (const char* expected : {"第一行", "", "third"}) {
    Result<std::optional<Text>> line = b.ReadLine(1000);
    ASSERT_TRUE(line.Ok()) << line.Error();
    ASSERT_TRUE(line.Value().has_value());
    EXPECT_EQ(*line.Value(), expected);
  }
  // A newline inside would reach the peer as two lines. The read that follows also shows that no
  // part of the refused text was sent.
  EXPECT_FALSE(a.WriteLine("two\nlines", 1000).Ok());
  EXPECT_FALSE(b.ReadLine(100).Ok()) << "a silent peer gave a line";
  // Replacing the connection with an empty one closes its socket, which b then sees as the end of
  // the stream.
  a = ipc::LineConnection();
  Result<std::optional<Text>> end = b.ReadLine(1000);
  ASSERT_TRUE(end.Ok()) << end.Error();
  EXPECT_FALSE(end.Value().has_value()) << "the closed stream read as a line";
  EXPECT_FALSE(b.WriteLine("to nobody", 1000).Ok());
}

TEST_F(LineSocketTest, RefusesALineLongerThanTheProtocolAndOneCutShort) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ipc::LineConnection reader(pair[0]);
  // The sending needs its own thread: a line this long may not fit the socket's buffer, and send
  // would then block until the reader takes some of it.
  std::thread writer([fd = pair[1]] {
    const Text big(ipc::kMostLineBytes + 10, 'x');
    std::size_t sent = 0;
    while (sent < big.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
      // error return instead of a SIGPIPE that would end the test program.
      const ssize_t wrote = ::send(fd, big.data() + sent, big.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
  });
  Result<std::optional<Text>> line = reader.ReadLine(5000);
  writer.join();
  EXPECT_FALSE(line.Ok());

  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ipc::LineConnection cut(pair[0]);
  // Four bytes without a newline, then a close: the reader must report a failure, not hand out
  // "half" as a whole line.
  ASSERT_EQ(::send(pair[1], "half", 4, 0), 4);
  ::close(pair[1]);
  Result<std::optional<Text>> half = cut.ReadLine(1000);
  EXPECT_FALSE(half.Ok()) << "a line without its end was taken";
}

TEST_F(LineSocketTest, NobodyListeningIsNoFailureAStaleSocketIsTakenOverALiveOneIsNot) {
  Result<std::optional<ipc::LineConnection>> none = ipc::ConnectLocal(path);
  ASSERT_TRUE(none.Ok()) << none.Error();
  EXPECT_FALSE(none.Value().has_value());
  {
    // A socket file whose copy ended without removing it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    // bind alone creates the socket file, and closing the descriptor does not remove it, which
    // leaves a file nobody answers on.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
  }
  ASSERT_TRUE(fs::exists(path));
  none = ipc::ConnectLocal(path);
  ASSERT_TRUE(none.Ok());
  EXPECT_FALSE(none.Value().has_value()) << "a stale socket answered";
  ipc::LineListener first;
  ASSERT_TRUE(first.Listen(path).Ok()) << "the stale socket was not taken over";
  ipc::LineListener second;
  const Status refused = second.Listen(path);
  EXPECT_FALSE(refused.Ok()) << "a second listener took a live socket";
  first.Close();
  EXPECT_FALSE(fs::exists(path)) << "the listener left its socket file";
  // 200 bytes do not fit sun_path, 108 bytes on Linux. This has to be a failure, not the empty
  // answer that means nobody listens.
  EXPECT_FALSE(ipc::ConnectLocal(Text(200, 'p')).Ok()) << "a path too long for a socket address was taken";
}

TEST_F(LineSocketTest, TheSocketFolderIsPrivateAndFollowsTheRuntimeFolder) {
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  // Copied at once, since the setenv below may invalidate the pointer getenv returned.
  const Text saved = before != nullptr ? before : "";
  ::setenv("XDG_RUNTIME_DIR", (folder.Path() + "/runtime").c_str(), 1);
  fs::create_directory(folder.Path() + "/runtime");
  fs::create_directory(folder.Path() + "/runtime/tavrimo");
  // Opened to everybody beforehand, so the check below shows that an existing folder is narrowed
  // to its owner, not just a new one created that way.
  fs::permissions(folder.Path() + "/runtime/tavrimo", fs::perms::all);
  Result<Text> made = SyncSocketPath(folder.Path() + "/data");
  ASSERT_TRUE(made.Ok()) << made.Error();
  EXPECT_EQ(made.Value(), folder.Path() + "/runtime/tavrimo/sync.sock");
  EXPECT_EQ(fs::status(folder.Path() + "/runtime/tavrimo").permissions() & fs::perms::all, fs::perms::owner_all);
  ::unsetenv("XDG_RUNTIME_DIR");
  // With the variable unset the path falls back to the data folder, and the call itself creates
  // run inside it.
  made = SyncSocketPath(folder.Path() + "/data");
  ASSERT_TRUE(made.Ok()) << made.Error();
  EXPECT_EQ(made.Value(), folder.Path() + "/data/run/sync.sock");
  EXPECT_EQ(fs::status(folder.Path() + "/data/run").permissions() & fs::perms::all, fs::perms::owner_all);
  // A variable that was not set before stays unset instead of becoming empty.
  if (before != nullptr) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// The serving side on an event loop of its own thread, as the window's GUI thread.
TEST_F(LineSocketTest, ASyncAskedOfTheServingCopyRunsOnItsThreadAndItsLinesAndCodeComeBack) {
  EventLoop loop;
  // Written on the loop's thread and read on the test's, hence atomic.
  std::atomic<std::thread::id> startedOn{};
  std::atomic<int> asked{0};
  SyncServer server(loop, [&](std::shared_ptr<SyncReply> reply) {
    startedOn.store(std::this_thread::get_id());
    ++asked;
    reply->Line("[1/2] 同步 甲");
    reply->Line("two\nlines become one");
    // The end comes later, from a timer, as a sync's does.
    loop.StartTimer(50, [reply, &asked] {
      // The first sync ends with 1 and the second with 0, so the test sees that the code really
      // travels. The timer's copy of reply keeps it alive after the handler has returned.
      reply->End(asked.load() == 1 ? 1 : 0);
      // Must not reach the asker: the expected lines below stop at the two sent before End.
      reply->Line("after the end");
    });
  });
  // Listening starts before the loop runs, so the request below finds the socket whichever thread
  // gets ahead.
  ASSERT_TRUE(server.Start(path).Ok());
  std::thread loopThread([&] { loop.Run(); });
  const std::thread::id loopId = loopThread.get_id();

  std::vector<Text> lines;
  Result<std::optional<int>> code = AskRunningCopyToSync(path, [&](const Text& line) { lines.push_back(line); });
  ASSERT_TRUE(code.Ok()) << code.Error();
  ASSERT_TRUE(code.Value().has_value());
  EXPECT_EQ(*code.Value(), 1);
  EXPECT_EQ(lines, (std::vector<Text>{"[1/2] 同步 甲", "two lines become one"}));
  EXPECT_EQ(startedOn.load(), loopId);

  // A connection that asks for something else is closed unanswered; the server goes on serving.
  Result<std::optional<ipc::LineConnection>> other = ipc::ConnectLocal(path);
  ASSERT_TRUE(other.Ok() && other.Value().has_value());
  ASSERT_TRUE(other.Value()->WriteLine("delete everything", 1000).Ok());
  Result<std::optional<Text>> answer = other.Value()->ReadLine(3000);
  // Either a failed read or an end of stream passes; only a line would count as an answer.
  EXPECT_TRUE(!answer.Ok() || !answer.Value().has_value()) << "an unknown request was answered";

  code = AskRunningCopyToSync(path, [](const Text&) {});
  ASSERT_TRUE(code.Ok() && code.Value().has_value()) << (code.Ok() ? "" : code.Error());
  EXPECT_EQ(*code.Value(), 0);
  // Two, not three: the unknown request never reached the handler.
  EXPECT_EQ(asked.load(), 2);
  server.Stop();
  // Run has to return before the join below can finish.
  loop.Quit();
  loopThread.join();
  Result<std::optional<int>> gone = AskRunningCopyToSync(path, [](const Text&) {});
  ASSERT_TRUE(gone.Ok());
  EXPECT_FALSE(gone.Value().has_value()) << "a stopped server still answered";
}

}  // namespace
}  // namespace tavrimo
