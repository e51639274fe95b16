// screen_waits: what a user waits for under an X server, from the input to the screen's change.
//
//   screen_waits frames OUTDIR SECONDS INPUT
//     Writes the line INPUT (e.g. "key Return") to an "xdotool -" started half a second
//     before, so that the input goes without the tool's start; the clock starts with the write.
//     Then grabs the root window until SECONDS have passed. Each grab that differs from the
//     one before is saved (OUTDIR/NNNN-MS.ppm) and told on a line: milliseconds since the
//     input, the share of the screen not black, and the box that changed.
//   screen_waits close WINDOW PID SECONDS
//     Asks the window to close as a window manager does (WM_DELETE_WINDOW), then tells when it
//     left the screen and when the process ended (milliseconds since the request).
//
// The server should have a black root (Xvfb -br) and no window manager.
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void save_ppm(const char* path, XImage* img) {
    FILE* f = fopen(path, "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
    unsigned char* row = malloc((size_t)img->width * 3);
    for (int y = 0; y < img->height; ++y) {
        const uint32_t* src = (const uint32_t*)(img->data + (size_t)y * img->bytes_per_line);
        for (int x = 0; x < img->width; ++x) {
            row[3 * x] = (src[x] >> 16) & 0xff;
            row[3 * x + 1] = (src[x] >> 8) & 0xff;
            row[3 * x + 2] = src[x] & 0xff;
        }
        fwrite(row, 3, (size_t)img->width, f);
    }
    free(row);
    fclose(f);
}

static int frames(const char* out, double seconds, const char* input) {
    Display* d = XOpenDisplay(NULL);
    if (!d) return fprintf(stderr, "no display\n"), 2;
    Window root = DefaultRootWindow(d);
    XWindowAttributes ra;
    XGetWindowAttributes(d, root, &ra);
    XShmSegmentInfo shm[2];
    XImage* img[2];
    for (int i = 0; i < 2; ++i) {
        img[i] = XShmCreateImage(d, ra.visual, (unsigned)ra.depth, ZPixmap, NULL, &shm[i],
                                 (unsigned)ra.width, (unsigned)ra.height);
        shm[i].shmid = shmget(IPC_PRIVATE, (size_t)img[i]->bytes_per_line * img[i]->height,
                              IPC_CREAT | 0600);
        shm[i].shmaddr = img[i]->data = shmat(shm[i].shmid, NULL, 0);
        shm[i].readOnly = False;
        XShmAttach(d, &shm[i]);
    }
    XSync(d, False);
    for (int i = 0; i < 2; ++i) shmctl(shm[i].shmid, IPC_RMID, NULL);
    XShmGetImage(d, root, img[0], 0, 0, AllPlanes);
    int pipefd[2];
    if (pipe(pipefd) != 0) return 2;
    pid_t child = fork();
    if (child == 0) {
        dup2(pipefd[0], 0);
        close(pipefd[1]);
        execlp("xdotool", "xdotool", "-", (char*)NULL);
        _exit(127);
    }
    close(pipefd[0]);
    usleep(500000);
    char line[1024];
    snprintf(line, sizeof line, "%s\n", input);
    const double t0 = now_ms();
    if (write(pipefd[1], line, strlen(line)) < 0) return 2;
    int cur = 1, n = 0;
    char path[4096];
    snprintf(path, sizeof path, "%s/0000-0.ppm", out);
    save_ppm(path, img[0]);
    while (now_ms() - t0 < seconds * 1e3) {
        XShmGetImage(d, root, img[cur], 0, 0, AllPlanes);
        const double t = now_ms() - t0;
        XImage* a = img[cur];
        XImage* b = img[1 - cur];
        int x0 = a->width, y0 = a->height, x1 = -1, y1 = -1;
        long lit = 0;
        for (int y = 0; y < a->height; ++y) {
            const uint32_t* pa = (const uint32_t*)(a->data + (size_t)y * a->bytes_per_line);
            const uint32_t* pb = (const uint32_t*)(b->data + (size_t)y * b->bytes_per_line);
            for (int x = 0; x < a->width; ++x) {
                if (pa[x] & 0xffffff) ++lit;
                if (((pa[x] ^ pb[x]) & 0xffffff) == 0) continue;
                if (x < x0) x0 = x;
                if (x > x1) x1 = x;
                if (y < y0) y0 = y;
                if (y > y1) y1 = y;
            }
        }
        if (x1 >= 0) {
            ++n;
            printf("%.1f ms lit %.3f changed %dx%d+%d+%d\n", t,
                   (double)lit / ((double)a->width * a->height), x1 - x0 + 1, y1 - y0 + 1, x0, y0);
            fflush(stdout);
            snprintf(path, sizeof path, "%s/%04d-%.0f.ppm", out, n, t);
            save_ppm(path, a);
            cur = 1 - cur;
        }
        usleep(2000);
    }
    close(pipefd[1]);
    int status;
    waitpid(child, &status, 0);
    XCloseDisplay(d);
    return 0;
}

static int ended(pid_t pid) {
    char path[64], buf[512];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f) return 1;
    const size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char* p = strrchr(buf, ')');
    return !p || p[2] == 'Z' || p[2] == 'X';
}

static int closing(Window w, pid_t pid, double seconds) {
    Display* d = XOpenDisplay(NULL);
    if (!d) return fprintf(stderr, "no display\n"), 2;
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSelectInput(d, w, StructureNotifyMask);
    const double t0 = now_ms();
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    double gone = -1, end = -1;
    while (now_ms() - t0 < seconds * 1e3) {
        while (gone < 0 && XPending(d)) {
            XNextEvent(d, &e);
            if (e.type == UnmapNotify || e.type == DestroyNotify) gone = now_ms() - t0;
        }
        if (ended(pid)) {
            end = now_ms() - t0;
            break;
        }
        usleep(1000);
    }
    printf("window gone %.1f ms, process ended %.1f ms\n", gone, end);
    return end < 0 ? 1 : 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && !strcmp(argv[1], "frames")) return frames(argv[2], atof(argv[3]), argv[4]);
    if (argc == 5 && !strcmp(argv[1], "close"))
        return closing((Window)strtoul(argv[2], NULL, 0), (pid_t)atoi(argv[3]), atof(argv[4]));
    fprintf(stderr,
            "usage: screen_waits frames OUTDIR SECONDS INPUT\n"
            "       screen_waits close WINDOW PID SECONDS\n");
    return 2;
}
