/pics/a.jpg
/pics/b.bmp
/pics/c.jpg