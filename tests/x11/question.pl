#!/usr/bin/perl
# question.pl SCREEN WINDOW_X WINDOW_Y: prints "ink word distance shape",
# "none" when no character is shown, or "unknown ..." when the shape matches
# no word. SCREEN is an XWD frame buffer (Xvfb) or a binary PPM (grim).
use strict;
use warnings;

# The words in the game's order (赤 青 黄 緑) and the inks in the same order.
my @shapes = (
    '003200135431436633134431513405052500',
    '234432135531344443075570063460040250',
    '144531244532145541154451144441340043',
    '030340540351254353353363443352131332',
);
my @inks = ([255, 0, 0], [0, 0, 255], [255, 255, 0], [0, 128, 0]);

my ($file, $wx, $wy) = @ARGV;
open(my $fh, '<:raw', $file) or die "cannot read $file: $!\n";
my $head;
read($fh, $head, 100) == 100 or die "$file: short header\n";
# Where the pixels start, the bytes of a row and of a pixel, and the order of
# red, green and blue within a pixel.
my ($base, $width, $height, $bpl, $pixel, @rgb_at);
if ($head =~ /\AP6\s+(\d+)\s+(\d+)\s+255\s/) {
    # Binary PPM: "P6 width height 255" and one blank, then RGB rows.
    ($width, $height, $base) = ($1, $2, $+[0]);
    ($pixel, @rgb_at) = (3, 0, 1, 2);
    $bpl = 3 * $width;
} else {
    # XWD header: big-endian 32-bit fields.
    my @h = unpack('N25', $head);
    my ($hsize, $order, $bpp, $ncolours);
    ($hsize, $width, $height, $order, $bpp, $bpl, $ncolours) = @h[0, 4, 5, 7, 11, 12, 19];
    die "unexpected frame buffer ($bpp bits a pixel, byte order $order)\n"
        unless $bpp == 32 && $order == 0;
    $base = $hsize + 12 * $ncolours;
    ($pixel, @rgb_at) = (4, 2, 1, 0);
}

# The character's box lies at 200, 98 in the window, 200 x 200; the area
# read is wider, and ends before the framed labels on either side.
my ($x0, $x1, $y0, $y1) = ($wx + 135, $wx + 450, $wy + 50, $wy + 335);
$x0 = 0 if $x0 < 0;
$y0 = 0 if $y0 < 0;
$x1 = $width if $x1 > $width;
$y1 = $height if $y1 > $height;

my %ink_of;    # the first three bytes of a pixel -> ink index
for my $i (0 .. 3) {
    my @bytes;
    $bytes[$rgb_at[$_]] = $inks[$i][$_] for 0 .. 2;
    $ink_of{pack('C3', @bytes)} = $i;
}
my @count = (0) x 4;
my @points;
for my $y ($y0 .. $y1 - 1) {
    my $row;
    seek($fh, $base + $y * $bpl + $x0 * $pixel, 0) or die "seek: $!\n";
    read($fh, $row, ($x1 - $x0) * $pixel);
    for my $x (0 .. length($row) / $pixel - 1) {
        my $i = $ink_of{substr($row, $x * $pixel, 3)};
        next unless defined $i;
        $count[$i]++;
        push @points, [$i, $x, $y];
    }
}
my $ink = 0;
for my $i (1 .. 3) { $ink = $i if $count[$i] > $count[$ink]; }
if ($count[$ink] < 2000) {
    print "none\n";
    exit 0;
}

my ($mx0, $my0, $mx1, $my1) = (1e9, 1e9, -1, -1);
my @mine = grep { $_->[0] == $ink } @points;
for (@mine) {
    my (undef, $x, $y) = @$_;
    $mx0 = $x if $x < $mx0;
    $mx1 = $x if $x > $mx1;
    $my0 = $y if $y < $my0;
    $my1 = $y if $y > $my1;
}
my $n = 6;
my ($bw, $bh) = ($mx1 - $mx0 + 1, $my1 - $my0 + 1);
my @cells = (0) x ($n * $n);
for (@mine) {
    my (undef, $x, $y) = @$_;
    $cells[int(($y - $my0) * $n / $bh) * $n + int(($x - $mx0) * $n / $bw)]++;
}
my $area = $bw * $bh / ($n * $n);
my $shape = join('', map { my $d = int(10 * $_ / $area); $d > 9 ? 9 : $d } @cells);

my @distance;
for my $w (0 .. 3) {
    my $sum = 0;
    $sum += abs(substr($shape, $_, 1) - substr($shapes[$w], $_, 1)) for 0 .. length($shape) - 1;
    push @distance, $sum;
}
my @order = sort { $distance[$a] <=> $distance[$b] } 0 .. 3;
my ($best, $next) = @order[0, 1];
# A clear match is close to one word and far from every other.
if ($distance[$best] > 20 || 2 * $distance[$best] >= $distance[$next]) {
    print "unknown ink=$ink shape=$shape distances=@distance\n";
    exit 0;
}
print "$ink $best $distance[$best] $ink:$shape\n";
